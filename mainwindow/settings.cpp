// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the window frame and the current file path, beside argument 0.
#include "mainwindow/unit1.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/inifile.h"

// Reads the frame and the file path; the store writes the file back at once.
void TForm1::OpenIniFile() {
    TIniFile ini(ChangeFileExt(ParamStr(0), QStringLiteral(".ini")));
    try {
        Form1->SetLeft(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("X"), 0));
        Form1->SetTop(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("Y"), 0));
        Form1->SetWidth(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("W"), 320));
        Form1->SetHeight(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("H"), 240));
        FName = ini.ReadString(QStringLiteral("FILE"), QStringLiteral("Name"), QString());
    } catch (...) {
    }
    ini.UpdateFile();
}

// Writes the frame and the file path into the file as it is now.
void TForm1::SaveIniFile() {
    TIniFile ini(ChangeFileExt(ParamStr(0), QStringLiteral(".ini")));
    try {
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("X"), Form1->Left());
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("Y"), Form1->Top());
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("W"), Form1->Width());
        ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("H"), Form1->Height());
        ini.WriteString(QStringLiteral("File"), QStringLiteral("Name"), FName);
    } catch (...) {
    }
    ini.UpdateFile();
}
