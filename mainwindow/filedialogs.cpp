// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filedialogs.h"

#include "platform/gui/components.h"
#include "platform/rtl/filenames.h"

void PrimeFileDialog(TCommonDialog* dialog, const QString& path) {
    // The folder of the path goes to InitialDir and the bare name to FileName.
    dialog->InitialDir = ExtractFilePath(path);
    dialog->FileName = ExtractFileName(path);
}
