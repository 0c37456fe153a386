// The Yes/No question the pages ask before quitting. Header only, so every page can ask it. Tests
// replace the asker so that no test ever blocks on a modal box.
#pragma once

#include "platform/service_slot.h"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace heyu {

// Returns true for Yes.
using QuestionAskerSlot = ServiceSlot<bool(QWidget* owner, const QString& text, const QString& caption)>;
using QuestionAsker = QuestionAskerSlot::Function;

// A modal Yes/No box with the question icon, Yes the default button.
inline QuestionAskerSlot& QuestionAskerService() {
    static QuestionAskerSlot slot([](QWidget* owner, const QString& text, const QString& caption) {
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::Yes) == QMessageBox::Yes;
    });
    return slot;
}

// Replaces the asker (empty: the real message box). Returns the previous one.
inline QuestionAsker SetQuestionAsker(QuestionAsker asker) {
    return QuestionAskerService().replace(std::move(asker));
}

inline bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    return QuestionAskerService()(owner, text, caption);
}

} // namespace heyu
