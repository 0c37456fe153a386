// What every page of the main window's lower band shares: it is built from its dialog template,
// skinned by its own OnInitDialog, shown or hidden as a whole, and placed along the bottom of its
// host.
#pragma once

#include "ui/dialog_template.h"
#include "ui/ibuild.h"

#include <QWidget>

#include <map>

namespace heyu {

// The pages' dialog template ids: the page host's keys.
enum PageId : int { kLocationPageId = 129, kProgressPageId = 132, kFinishPageId = 133 };

// Frames in the picture strip of every page button; the button state picks frame 0, 1 or 2.
inline constexpr int kPageButtonFrames = 4;

class PageBase : public QWidget, public IBuild {
public:
    // Creates the template's items, skins them (OnInitDialog), shows or hides the page as
    // `initially` says, and places it.
    void BuildPage(QWidget* parent) override;
    bool IsPageVisible() override;
    bool ShowPage(ShowCommand command) override;

protected:
    PageBase(const DialogTemplate& dialog, ShowCommand initially);

    // The template items that become page-owned controls, by control id.
    virtual std::map<int, QWidget*> DialogMembers() = 0;
    virtual void OnInitDialog() = 0;

private:
    const DialogTemplate& m_template;
    ShowCommand m_initially;
};

} // namespace heyu
