// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/components.h"

#include "platform/gui/application.h"

// Gives the status bar a size grip, and runs a file dialog component through the application's
// dialog service, keeping its FileName unless the user confirms.
TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(true);
}

TCommonDialog::TCommonDialog(TFileDialogKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    hide();
}

bool TCommonDialog::Execute() {
    TDialogService* service = Application ? Application->DialogService() : nullptr;
    if (!service)
        return false;
    // The service edits a copy, so a cancelled dialog leaves FileName untouched.
    QString chosen = FileName;
    if (!service->ExecuteFileDialog(kind_, InitialDir, chosen))
        return false;
    FileName = chosen;
    return true;
}
