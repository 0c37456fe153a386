// The finish page: the completion text and the button that starts the product and ends the program.
#pragma once

#include "controls/clr_button.h"
#include "shell/ibuild.h"

#include <QWidget>

namespace heyu {

class CPage3 : public QWidget, public IBuild {
    Q_OBJECT
public:
    enum { IDD = 133 };

    CPage3();
    ~CPage3() override;

    void BuildPage(QWidget* parent) override;
    BOOL IsPageVisible() override;
    BOOL ShowPage(int nCmdShow) override;

    void OnFinish();

    ClrButton& finishButton() { return m_btnFinish; }
    const ClrButton& messageLine() const { return m_btnMessage; }

private:
    BOOL OnInitDialog();

    ClrButton m_btnMessage;
    ClrButton m_btnFinish;
};

} // namespace heyu
