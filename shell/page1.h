// The location page: proposes the installation folder, lets the user change it, and hands it to
// the progress page when the user starts the installation.
#pragma once

#include "controls/clr_button.h"
#include "shell/ibuild.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <string>

namespace heyu {

class CPage1 : public QWidget, public IBuild {
    Q_OBJECT
public:
    enum { IDD = 129 };

    CPage1();
    ~CPage1() override;

    void BuildPage(QWidget* parent) override;
    BOOL IsPageVisible() override;
    BOOL ShowPage(int nCmdShow) override;

    // The folder taken at the last click on the install button that was accepted.
    QString GetInstallDir() const;
    // The folder of an existing installation from the registry, or an empty string.
    QString FindExistingInstallDir();

    void OnCancelInstall();
    void OnBrowse();
    void OnInstall();

    QLineEdit* folderEdit() const;
    ClrButton& installButton() { return m_btnInstall; }
    ClrButton& browseButton() { return m_btnBrowse; }
    ClrButton& cancelButton() { return m_btnCancel; }

private:
    BOOL OnInitDialog();

    ClrButton m_btnLabel;
    ClrButton m_btnCancel;
    ClrButton m_btnBrowse;
    ClrButton m_btnInstall;
    // NUL-terminated, as the progress page receives it; as long as the system's paths may be.
    std::u16string m_szInstallDir;
};

} // namespace heyu
