// SPDX-License-Identifier: GPL-3.0-or-later
// One key-latency run, in a process of its own.
#pragma once

#include <QString>

struct KeyRunOptions {
    int keys = 10;          // presses of each kind at each place
    int blinks = 40;        // caret blinks at each place
    double budgetS = 20.0;  // wall time after which a kind stops early (3 presses at least)
    double idleS = 5.0;     // seconds of idle event loop at each place, 0 for none
};

// Brings up the editor's main window, opens `input` as Open does, and at the start, the middle
// and the end of the text measures the CPU time of the idle event loop (the caret blinking) and
// times caret blinks, then key presses (a letter, Left, Return, Backspace, Ctrl+Z), each until
// its repaint is done. Prints a table on standard output. 0 on success.
int RunKeyMeasurement(const QString& folder, const QString& input, const KeyRunOptions& options);
