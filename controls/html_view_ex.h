// The banner view: a web page without scroll bars or border, whose right-button presses and
// double clicks never reach the page, which opens no dialog of its own, navigated once.
#pragma once

#include <QString>
#include <QWebEngineView>

namespace heyu {

class CHtmlViewEx : public QWebEngineView {
    Q_OBJECT
public:
    explicit CHtmlViewEx(QWidget* parent = nullptr);
    ~CHtmlViewEx() override;

    // Silent mode: no dialog boxes of the page's own (alerts, confirms, prompts, script errors).
    void SetSilent(bool silent);

    // Navigates to `url` the first time it is called; later calls do nothing.
    void Navigate(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    bool m_bNavigated = false;
};

} // namespace heyu
