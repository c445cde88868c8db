// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up module: brings up the application, registers the main window and runs it.
#include "mainwindow/unit1.h"
#include "platform/gui/application.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/failurereport.h"
#include "platform/rtl/filenames.h"

int main(int argc, char** argv) {
    SetProcessArguments(argc, argv);
    SilenceToolkitMessages();
    try {
        TApplication application(argc, argv);
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& failure) {
        WriteStartupFailureReport(failure);
        return 1;
    } catch (const std::exception& failure) {
        WriteStartupFailureReport(Exception(QString::fromUtf8(failure.what())));
        return 1;
    }
    return 0;
}
