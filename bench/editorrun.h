// SPDX-License-Identifier: GPL-3.0-or-later
// One measuring run, in a process of its own so that its peak memory is its own.
#pragma once

#include <QString>

enum class RunMode {
    Whole,       // LoadFromFile and SaveToFile, as the editor calls them
    StepByStep,  // the calls those two make, each timed on its own
};

// Brings up the editor's main window as the editor starts it (argument 0 in `folder`, so the
// settings file lands there), loads `input` into Memo1 until the first paint after it is done,
// saves the text to `output`, and prints the figures on standard output. 0 on success.
int RunEditorMeasurement(RunMode mode, const QString& folder, const QString& input,
                         const QString& output);
