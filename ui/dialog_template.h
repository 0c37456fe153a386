// Dialog templates as data: each page and the main window create their controls from a table of
// items (control id, kind, text, rectangle in dialog units). Header only, like the page interface.
#pragma once

#include "controls/clr_button.h"
#include "controls/skin_paint.h"

#include <QAbstractButton>
#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QRect>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <map>
#include <span>

namespace heyu {

enum class DialogItemKind { PushButton, Edit, ProgressBar };

struct DialogItem {
    int id;
    DialogItemKind kind;
    const char16_t* text; // window text of the item; may be empty, never null
    int x, y, cx, cy;     // dialog units
};

struct DialogTemplate {
    int id;
    int cx, cy; // dialog units
    std::span<const DialogItem> items;
};

// number * numerator / denominator in 64 bits, rounded half away from zero.
inline int MulDiv(int number, int numerator, int denominator) {
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Base units of the pages' font ("MS Shell Dlg" 8 pt at 96 dpi): 6 by 13 pixels for 4 by 8 units.
inline int DialogXToPixels(int x) {
    return MulDiv(x, 6, 4);
}
inline int DialogYToPixels(int y) {
    return MulDiv(y, 13, 8);
}

// Each edge is converted on its own, so neighbouring items never overlap or drift apart.
inline QRect DialogRectToPixels(int x, int y, int cx, int cy) {
    const int left = DialogXToPixels(x), top = DialogYToPixels(y);
    const int right = DialogXToPixels(x + cx), bottom = DialogYToPixels(y + cy);
    return QRect(left, top, right - left, bottom - top);
}

inline QRect DialogItemRect(const DialogItem& item) {
    return DialogRectToPixels(item.x, item.y, item.cx, item.cy);
}

// Pages are white; the skinned controls paint their parent's background under themselves.
inline void SetWhiteBackground(QWidget* dialog) {
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
}

// The item with control id `id` among the dialog's direct children, or null.
inline QWidget* GetDlgItem(const QWidget* dialog, int id) {
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->property("heyu_ctrl_id").toInt() == id)
            return w;
    }
    return nullptr;
}

// Creates the template's items on `dialog`, in template order. An item whose id is in `members`
// becomes that (page-owned) widget; any other item a plain widget of its kind owned by the dialog.
// Every item gets its id, its template text, its rectangle, and is shown.
inline void CreateDialogItems(QWidget* dialog, const DialogTemplate& tmpl,
                              const std::map<int, QWidget*>& members) {
    dialog->setFont(DialogFont());
    dialog->resize(DialogXToPixels(tmpl.cx), DialogYToPixels(tmpl.cy));
    for (const DialogItem& item : tmpl.items) {
        QWidget* widget = nullptr;
        if (const auto it = members.find(item.id); it != members.end())
            widget = it->second;
        // Made inside the dialog, whose font they take at once: an edit made on its own would lay
        // its text out in the application's font first, and load that font for nothing.
        if (!widget) {
            switch (item.kind) {
            case DialogItemKind::PushButton:
                widget = new ClrButton(dialog);
                break;
            case DialogItemKind::Edit:
                widget = new QLineEdit(dialog);
                break;
            case DialogItemKind::ProgressBar:
                widget = new QProgressBar(dialog);
                break;
            }
        }
        if (widget->parentWidget() != dialog)
            widget->setParent(dialog);
        widget->setProperty("heyu_ctrl_id", item.id);
        if (auto* clr = qobject_cast<ClrButton*>(widget))
            clr->SetCtrlId(item.id);
        const QString text = QString::fromUtf16(item.text);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(text);
        widget->setGeometry(DialogItemRect(item));
        widget->show();
    }
}

} // namespace heyu
