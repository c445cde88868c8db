// SPDX-License-Identifier: GPL-3.0-or-later
// One key-latency run, in a process of its own.
#pragma once

#include <QString>

struct KeyRunOptions {
    int keys = 10;          // presses of each kind at each place
    int blinks = 40;        // caret blinks at each place
    double budgetS = 20.0;  // wall time after which a kind stops early (3 presses at least)
};

// Brings up the editor's main window, opens `input` as Open does, and at the start, the middle
// and the end of the text times key presses (a letter, Left, Return, Backspace, Ctrl+Z), each
// until its repaint is done, and caret blinks. Prints a table on standard output. 0 on success.
int RunKeyMeasurement(const QString& folder, const QString& input, const KeyRunOptions& options);
