// The message box that tells the user why something they asked for cannot be done. Header only,
// like the question box. Tests replace the box so that none ever blocks on a modal loop.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace heyu {

using NoticeShower = std::function<void(QWidget* owner, const QString& text, const QString& caption)>;

inline NoticeShower& NoticeShowerSlot() {
    static NoticeShower shower;
    return shower;
}

// Replaces the box (empty: the real message box). Returns the previous one.
inline NoticeShower SetNoticeShower(NoticeShower shower) {
    return std::exchange(NoticeShowerSlot(), std::move(shower));
}

// A modal box with the warning icon and one OK button.
inline void ShowNotice(QWidget* owner, const QString& text, const QString& caption) {
    if (const NoticeShower& shower = NoticeShowerSlot())
        return shower(owner, text, caption);
    QMessageBox::warning(owner, caption, text);
}

} // namespace heyu
