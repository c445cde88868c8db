// SPDX-License-Identifier: GPL-3.0-or-later
// A main window on the offscreen platform with scripted dialogs, and access to its file path.
#pragma once

#include <QByteArray>
#include <QList>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "mainwindow/unit1.h"
#include "platform/gui/application.h"

class TestForm1Access {
  public:
    static QString& FName(TForm1* form) { return form->FName; }
};

struct MessageDialogCall {
    QString msg;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    TMsgDlgBtn defaultButton;
    int x, y, helpCtx;
    QString helpFileName;
};

struct FileDialogCall {
    TFileDialogKind kind;
    QString initialDir;
    QString fileName;
};

// Answers each question from a queue and records what it was asked.
class ScriptedDialogs : public TDialogService {
  public:
    int MessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                      TMsgDlgBtn defaultButton, int x, int y, int helpCtx,
                      const QString& helpFileName) override;
    bool ExecuteFileDialog(TFileDialogKind kind, const QString& initialDir,
                           QString& fileName) override;
    void ShowMessage(const QString& text) override;

    QQueue<int> answers;                         // result codes, in order
    QQueue<std::optional<QString>> chosenFiles;  // nullopt cancels
    QList<MessageDialogCall> messageDialogs;
    QList<FileDialogCall> fileDialogs;
    QList<QString> shownMessages;
};

// One editor instance started from a temporary folder, as `<dir>/fude`.
class EditorHarness {
  public:
    EditorHarness();
    ~EditorHarness();

    // Writes the settings file's bytes before Start().
    void WriteSettings(const QByteArray& bytes) const;
    QByteArray ReadSettings() const;
    QString SettingsPath() const;
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Folder() const { return dir_.path() + QLatin1Char('/'); }

    // Creates and shows the main window; a failure while creating it is thrown.
    void Start();

    TForm1* form() const { return Form1; }
    TMemo* memo() const { return Form1->Memo1; }
    QString& fname() const { return TestForm1Access::FName(Form1); }
    ScriptedDialogs* dialogs() const { return dialogs_; }
    TApplication* application() const { return application_.get(); }

  private:
    QTemporaryDir dir_;
    QByteArray argv0_;
    std::unique_ptr<TApplication> application_;
    ScriptedDialogs* dialogs_ = nullptr;
};
