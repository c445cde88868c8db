// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/memo_keymap.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>
#include <QKeyCombination>
#include <QKeyEvent>

namespace {

struct KeyBinding {
    QKeyCombination keys;
    QsciCommand::Command command;
};

// A command may appear twice: its first row is its key, the second its alternate key.
constexpr KeyBinding kBindings[] = {
    {Qt::Key_Left, QsciCommand::CharLeft},
    {Qt::SHIFT | Qt::Key_Left, QsciCommand::CharLeftExtend},
    {Qt::Key_Right, QsciCommand::CharRight},
    {Qt::SHIFT | Qt::Key_Right, QsciCommand::CharRightExtend},
    {Qt::Key_Up, QsciCommand::LineUp},
    {Qt::SHIFT | Qt::Key_Up, QsciCommand::LineUpExtend},
    {Qt::Key_Down, QsciCommand::LineDown},
    {Qt::SHIFT | Qt::Key_Down, QsciCommand::LineDownExtend},
    {Qt::CTRL | Qt::Key_Left, QsciCommand::WordLeft},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Left, QsciCommand::WordLeftExtend},
    {Qt::CTRL | Qt::Key_Right, QsciCommand::WordRight},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Right, QsciCommand::WordRightExtend},
    {Qt::Key_Home, QsciCommand::Home},
    {Qt::SHIFT | Qt::Key_Home, QsciCommand::HomeExtend},
    {Qt::Key_End, QsciCommand::LineEnd},
    {Qt::SHIFT | Qt::Key_End, QsciCommand::LineEndExtend},
    {Qt::CTRL | Qt::Key_Home, QsciCommand::DocumentStart},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_Home, QsciCommand::DocumentStartExtend},
    {Qt::CTRL | Qt::Key_End, QsciCommand::DocumentEnd},
    {Qt::CTRL | Qt::SHIFT | Qt::Key_End, QsciCommand::DocumentEndExtend},
    {Qt::Key_PageUp, QsciCommand::PageUp},
    {Qt::SHIFT | Qt::Key_PageUp, QsciCommand::PageUpExtend},
    {Qt::Key_PageDown, QsciCommand::PageDown},
    {Qt::SHIFT | Qt::Key_PageDown, QsciCommand::PageDownExtend},
    {Qt::Key_Backspace, QsciCommand::DeleteBack},
    {Qt::SHIFT | Qt::Key_Backspace, QsciCommand::DeleteBack},
    {Qt::Key_Delete, QsciCommand::Delete},
    {Qt::Key_Return, QsciCommand::Newline},
    {Qt::SHIFT | Qt::Key_Return, QsciCommand::Newline},
    {Qt::CTRL | Qt::Key_A, QsciCommand::SelectAll},
};

}  // namespace

// Clears every key from the command set, then gives each command its rows of the table in table
// order: the first row becomes its key and the second its alternate key. A command with no row
// keeps no key. For example, DeleteBack gets Backspace as its key and Shift+Backspace as its
// alternate.
void InstallMemoKeymap(QsciScintilla* editor) {
    QsciCommandSet* commands = editor->standardCommands();
    commands->clearKeys();
    commands->clearAlternateKeys();
    // The command set also binds Ctrl+A..Z to a no-op; those go too, so that the window sees
    // every Ctrl combination that is not a caret move or Ctrl+A.
    editor->SendScintilla(QsciScintillaBase::SCI_CLEARALLCMDKEYS);
    for (QsciCommand* command : commands->commands()) {
        bool first = true;
        for (const KeyBinding& binding : kBindings) {
            if (binding.command != command->command())
                continue;
            if (first) {
                command->setKey(binding.keys.toCombined());
            } else {
                command->setAlternateKey(binding.keys.toCombined());
            }
            // Set after either branch, so every row after a command's first goes to
            // setAlternateKey; a third row for one command would overwrite the second.
            first = false;
        }
    }
}

// Compares the pressed combination with each row of the table.
bool IsMemoCommandKey(const QKeyEvent& event) {
    int key = event.key();
    // Keypad Enter counts as Return, so it matches the Newline rows.
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // Keeps only Shift, Ctrl, Alt and Meta, so a flag such as KeypadModifier cannot stop a match.
    // For example, Shift with keypad Enter becomes Shift+Return, which is in the table, so the
    // result is true.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination pressed(modifiers, Qt::Key(key));
    for (const KeyBinding& binding : kBindings) {
        if (binding.keys == pressed)
            return true;
    }
    return false;
}

bool IsTypedText(const QKeyEvent& event) {
    const QString text = event.text();
    // Keys that carry no text, such as a bare modifier or a function key, type nothing.
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if ((modifiers & (Qt::ControlModifier | Qt::MetaModifier)) && !(modifiers & Qt::AltModifier)) {
        return false;
    }
    // Only the first UTF-16 unit is tested.
    const QChar first = text.front();
    if (first.isPrint())
        return true;
    // Format and private-use characters fail isPrint but are still typed.
    if (first.category() == QChar::Other_Format || first.category() == QChar::Other_PrivateUse) {
        return true;
    }
    // A character outside the basic plane arrives as a surrogate pair, and a lone surrogate fails
    // isPrint, so the pair is accepted only when a low surrogate follows.
    return first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}
