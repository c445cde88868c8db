// SPDX-License-Identifier: GPL-3.0-or-later
#include "formharness.h"

#include <QTest>

#include "platform/rtl/filenames.h"
#include "tests/common/files.h"

int ScriptedDialogs::MessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                   TMsgDlgBtn defaultButton, int x, int y, int helpCtx,
                                   const QString& helpFileName) {
    messageDialogs.append({msg, dlgType, buttons, defaultButton, x, y, helpCtx, helpFileName});
    // An empty queue answers mrCancel, so a test that scripts no answer sees the question
    // dismissed rather than answered.
    return answers.isEmpty() ? mrCancel : answers.dequeue();
}

bool ScriptedDialogs::ExecuteFileDialog(TFileDialogKind kind, const QString& initialDir,
                                        QString& fileName) {
    // Records fileName as the caller passed it in, before any chosen name replaces it.
    fileDialogs.append({kind, initialDir, fileName});
    const std::optional<QString> chosen =
        chosenFiles.isEmpty() ? std::nullopt : chosenFiles.dequeue();
    // A queued nullopt and an empty queue both cancel and leave fileName as it was.
    if (!chosen)
        return false;
    fileName = *chosen;
    return true;
}

void ScriptedDialogs::ShowMessage(const QString& text) {
    shownMessages.append(text);
}

// argv0_ can use dir_ here because dir_ is declared, and so constructed, before it.
EditorHarness::EditorHarness() : argv0_(dir_.filePath(QStringLiteral("fude")).toUtf8()) {
    // argv and argc are static so that their storage outlives this constructor; argv[0] points
    // into argv0_, which the destructor outlives by resetting application_ first.
    static char* argv[2];
    argv[0] = argv0_.data();
    argv[1] = nullptr;
    SetProcessArguments(1, argv);
    static int argc = 1;
    application_ = std::make_unique<TApplication>(argc, argv);
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted.get();
    application_->SetDialogService(std::move(scripted));
}

EditorHarness::~EditorHarness() {
    // The application goes first, then the global Form1 is nulled so that no later harness or
    // check reaches the old window through it.
    application_.reset();
    Form1 = nullptr;
}

QString EditorHarness::SettingsPath() const {
    return dir_.filePath(QStringLiteral("fude.ini"));
}

void EditorHarness::WriteSettings(const QByteArray& bytes) const {
    WriteFileBytes(SettingsPath(), bytes);
}

QByteArray EditorHarness::ReadSettings() const {
    return ReadFileBytes(SettingsPath());
}

void EditorHarness::Start() {
    // Form1 is created before the other forms, and the window must be shown and exposed; a window
    // never exposed fails the calling test.
    application_->CreateForm(Form1);
    application_->CreateForms();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}
