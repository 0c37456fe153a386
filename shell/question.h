// The Yes/No question the pages ask before quitting. Header only, so every page can ask it. Tests
// replace the asker so that no test ever blocks on a modal box.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>

namespace heyu {

// Returns true for Yes.
using QuestionAsker = std::function<bool(QWidget* owner, const QString& text, const QString& caption)>;

inline QuestionAsker& QuestionAskerSlot() {
    static QuestionAsker asker;
    return asker;
}

// Replaces the asker (empty: the real message box). Returns the previous one.
inline QuestionAsker SetQuestionAsker(QuestionAsker asker) {
    return std::exchange(QuestionAskerSlot(), std::move(asker));
}

// A modal Yes/No box with the question icon, Yes the default button.
inline bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
    if (const QuestionAsker& asker = QuestionAskerSlot())
        return asker(owner, text, caption);
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

} // namespace heyu
