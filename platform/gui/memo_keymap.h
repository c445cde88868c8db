// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QKeyEvent;
class QsciScintilla;

// Leaves the engine only the keys a plain text area acts on: caret moves and selection (arrows,
// Home/End, PageUp/PageDown, Ctrl+arrows, Ctrl+Home/End, each with Shift), Backspace, Delete,
// Return and Ctrl+A. Both the engine's key map and its command set are reduced.
void InstallMemoKeymap(QsciScintilla* editor);

// Whether the key combination of `event` runs one of the commands InstallMemoKeymap keeps.
bool IsMemoCommandKey(const QKeyEvent& event);

// Whether `event` types text: a printable character (or a surrogate pair, or a format
// character), pressed without Ctrl or Meta unless Alt is held as well (AltGr on some systems).
bool IsTypedText(const QKeyEvent& event);
