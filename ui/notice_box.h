// The message box that tells the user why something they asked for cannot be done. Header only,
// like the question box. Tests replace the box so that none ever blocks on a modal loop.
#pragma once

#include "platform/service_slot.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace heyu {

using NoticeShowerSlot = ServiceSlot<void(QWidget* owner, const QString& text, const QString& caption)>;
using NoticeShower = NoticeShowerSlot::Function;

// A modal box with the warning icon and one OK button.
inline NoticeShowerSlot& NoticeShowerService() {
    static NoticeShowerSlot slot([](QWidget* owner, const QString& text, const QString& caption) {
        QMessageBox::warning(owner, caption, text);
    });
    return slot;
}

// Replaces the box (empty: the real message box). Returns the previous one.
inline NoticeShower SetNoticeShower(NoticeShower shower) {
    return NoticeShowerService().replace(std::move(shower));
}

inline void ShowNotice(QWidget* owner, const QString& text, const QString& caption) {
    NoticeShowerService()(owner, text, caption);
}

} // namespace heyu
