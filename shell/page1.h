// The location page: proposes the installation folder, lets the user change it, and hands it to
// the progress page when the user starts the installation.
#pragma once

#include "controls/clr_button.h"
#include "ui/page_base.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

namespace heyu {

class CPage1 : public PageBase {
    Q_OBJECT
public:
    enum { IDD = kLocationPageId };

    CPage1();
    ~CPage1() override;

    // The folder taken at the last click on the install button that was accepted: the one place
    // the chosen folder is kept.
    QString GetInstallDir() const { return m_strInstallDir; }
    // The folder of an existing installation from the registry, or an empty string.
    QString FindExistingInstallDir();

    // Shown again after a failed run: the folder stays in the box, and the keyboard is on the
    // install button, ready to try again.
    void StartPage(const QString& param) override;

    void OnCancelInstall();
    void OnBrowse();
    void OnInstall();
    // The start-up check found no libcurl: the user learns it now rather than at the first click.
    void OnCurlMissing();

    QLineEdit* folderEdit() const;
    ClrButton& installButton() { return m_btnInstall; }
    ClrButton& browseButton() { return m_btnBrowse; }
    ClrButton& cancelButton() { return m_btnCancel; }

signals:
    // The user started the installation into `installDir`; the host shows the progress page.
    void installRequested(const QString& installDir);

private:
    std::map<int, QWidget*> DialogMembers() override;
    void OnInitDialog() override;

    ClrButton m_btnLabel;
    ClrButton m_btnCancel;
    ClrButton m_btnBrowse;
    ClrButton m_btnInstall;
    QString m_strInstallDir;
    bool m_bCurlMissingTold = false;
};

} // namespace heyu
