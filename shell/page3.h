// The finish page: the completion text and the button that starts the product and ends the program.
#pragma once

#include "controls/clr_button.h"
#include "ui/page_base.h"

#include <QWidget>

namespace heyu {

class CPage3 : public PageBase {
    Q_OBJECT
public:
    enum { IDD = kFinishPageId };

    CPage3();
    ~CPage3() override;

    void OnFinish();

    ClrButton& finishButton() { return m_btnFinish; }
    const ClrButton& messageLine() const { return m_btnMessage; }

private:
    std::map<int, QWidget*> DialogMembers() override;
    void OnInitDialog() override;

    ClrButton m_btnMessage;
    ClrButton m_btnFinish;
};

} // namespace heyu
