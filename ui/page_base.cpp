/*
 * Builds a page in a fixed order, then lets the host toggle it; the template is held by reference
 * and must outlive the page.
 */
#include "ui/page_base.h"

namespace heyu {

PageBase::PageBase(const DialogTemplate& dialog, ShowCommand initially)
    : QWidget(nullptr), m_template(dialog), m_initially(initially) {}

void PageBase::BuildPage(QWidget* parent) {
    setParent(parent);
    CreateDialogItems(this, m_template, DialogMembers());
    OnInitDialog();
    // Reparenting hides a widget, so visibility is set after setParent.
    ShowPage(m_initially);
    PlacePage(this, parent);
}

bool PageBase::IsPageVisible() {
    return !isHidden();
}

bool PageBase::ShowPage(ShowCommand command) {
    const bool wasVisible = !isHidden();
    setVisible(command == ShowCommand::Show);
    return wasVisible;
}

} // namespace heyu
