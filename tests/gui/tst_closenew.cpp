// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation before New and before quitting, and the settings written at close.
#include <QDir>
#include <QFile>
#include <QTest>

#include "formharness.h"
#include "tests/common/bytes.h"
#include "tests/common/files.h"

namespace {
const QString kNewMessage =
    QStringLiteral("新規作成を行います。現在の文章は破棄されます。よろしいですか？");
const QString kQuitMessage = QStringLiteral("終了します。よろしいですか？");
constexpr int kNoService = -1;  // answer: run without a dialog service

// With kNoService the editor runs with no dialog service at all; otherwise the code becomes the
// next answer the scripted dialogs give.
void Answer(EditorHarness& editor, int code) {
    if (code == kNoService) {
        editor.application()->SetDialogService(nullptr);
    } else {
        editor.dialogs()->answers.enqueue(code);
    }
}

// Every recorded argument is compared, so a change in any value the editor passes fails both the
// New and the quit tests.
void CheckConfirmation(const MessageDialogCall& call, const QString& message) {
    QCOMPARE(call.msg, message);
    QCOMPARE(call.type, mtConfirmation);
    QCOMPARE(call.buttons, TMsgDlgButtons(3));
    QCOMPARE(call.defaultButton, mbOK);
    QCOMPARE(call.x, -1);
    QCOMPARE(call.y, -1);
    QCOMPARE(call.helpCtx, 0);
    QVERIFY(call.helpFileName.isEmpty());
}
}  // namespace

class tst_CloseNew : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void newActsOnlyOnYes_data();
    void newActsOnlyOnYes();
    void newIsNeverUndone();
    void closeRefusedOnlyByNo_data();
    void closeRefusedOnlyByNo();
    void closeControlAsksTheSameQuestion();
    void failedSettingsWriteKeepsTheWindowOpen();
};

// 6 and 7 are the Yes and No answers, as the row names show; 2 stands for a question ended any
// other way.
void tst_CloseNew::newActsOnlyOnYes_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("yes") << 6 << true;
    QTest::newRow("no") << 7 << false;
    QTest::newRow("ended otherwise") << 2 << false;
    QTest::newRow("no dialog service") << kNoService << false;
}

void tst_CloseNew::newActsOnlyOnYes() {
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    EditorHarness editor;
    editor.Start();
    const QString file = editor.Path(QStringLiteral("opened.txt"));
    WriteFileBytes(file, "first\nsecond");
    editor.dialogs()->chosenFiles.enqueue(file);
    // The queued file is what this item reads, so the memo holds "first\nsecond" and fname holds
    // its path before New is tried.
    Form1->MenuItem3->trigger();
    editor.memo()->SetSelStart(3);
    editor.memo()->SetSelLength(5);
    // Read after the file is opened, so the final comparison shows that New writes no settings
    // whatever the answer.
    const QByteArray settings = editor.ReadSettings();
    Answer(editor, answer);
    Form1->MenuItem2->trigger();
    // Without a service no call can be recorded, so only the outcome is checked.
    if (answer != kNoService) {
        QCOMPARE(editor.dialogs()->messageDialogs.size(), 1);
        CheckConfirmation(editor.dialogs()->messageDialogs[0], kNewMessage);
    }
    // Only Yes clears the text and collapses the selection to 0; every other answer keeps the
    // text, start 3 and length 5.
    QCOMPARE(editor.memo()->Text(), cleared ? QString() : QStringLiteral("first\nsecond"));
    QCOMPARE(editor.memo()->SelStart(), cleared ? 0 : 3);
    QCOMPARE(editor.memo()->SelLength(), cleared ? 0 : 5);
    QCOMPARE(editor.fname(), file);  // New keeps the path in every case
    QCOMPARE(editor.ReadSettings(), settings);
    // New never touches the opened file on disk.
    QCOMPARE(ReadFileBytes(file), QByteArray("first\nsecond"));
}

void tst_CloseNew::newIsNeverUndone() {
    EditorHarness editor;
    editor.Start();
    QTest::keyClicks(editor.memo(), QStringLiteral("typed"));
    editor.dialogs()->answers.enqueue(6);
    // Yes to New, then Undo: the typed text must not come back, so New leaves no step that Undo
    // can restore.
    Form1->MenuItem2->trigger();
    Form1->MenuItem7->trigger();  // Undo
    QVERIFY(!editor.memo()->Text().contains(QStringLiteral("typed")));
}

// The opposite of New: only No keeps the window, while a question ended otherwise (2) or no
// service at all lets it close.
void tst_CloseNew::closeRefusedOnlyByNo_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("yes") << 6 << true;
    QTest::newRow("no") << 7 << false;
    QTest::newRow("ended otherwise") << 2 << true;
    QTest::newRow("no dialog service") << kNoService << true;
}

void tst_CloseNew::closeRefusedOnlyByNo() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    EditorHarness editor;
    // Preset geometry, so that the settings written at close can be compared byte for byte with
    // X=30, Y=40, W=500 and H=350 carried over.
    editor.WriteSettings("[Form]\nX=30\nY=40\nW=500\nH=350\n");
    editor.Start();
    // A path holding '=' shows that the name is written as it stands after "Name=".
    editor.fname() = QStringLiteral("/docs/memo=1.txt");
    QTest::keyClicks(editor.memo(), QStringLiteral("unsaved"));
    const QByteArray before = editor.ReadSettings();
    Answer(editor, answer);
    Form1->MenuItem5->trigger();  // Exit
    if (answer != kNoService) {
        QCOMPARE(editor.dialogs()->messageDialogs.size(), 1);
        CheckConfirmation(editor.dialogs()->messageDialogs[0], kQuitMessage);
    }
    QCOMPARE(editor.application()->Terminated(), closes);
    if (closes) {
        // Closing rewrites the file with a UTF-8 mark, the Form section kept and a File section
        // naming the path, each section ending in a blank line.
        QCOMPARE(editor.ReadSettings(), kUtf8Bom +
                                            "[Form]\nX=30\nY=40\nW=500\nH=350\n\n"
                                            "[File]\nName=/docs/memo=1.txt\n\n");
    } else {
        // A refused close writes nothing and leaves the window and the unsaved text in place.
        QCOMPARE(editor.ReadSettings(), before);
        QVERIFY(Form1->isVisible());
        QCOMPARE(editor.memo()->Text(), QStringLiteral("unsaved"));
    }
    // A failed settings write is reported through ShowMessage (see the last test), so an empty
    // list means closing raised no failure.
    if (answer != kNoService)
        QVERIFY(editor.dialogs()->shownMessages.isEmpty());
}

void tst_CloseNew::closeControlAsksTheSameQuestion() {
    EditorHarness editor;
    editor.Start();
    editor.dialogs()->answers.enqueue(7);
    // close() returns false because the No answer refuses it; the settings then hold only the
    // UTF-8 mark, so a refused close has written nothing.
    QVERIFY(!Form1->close());  // the window's close control
    QCOMPARE(editor.dialogs()->messageDialogs.size(), 1);
    CheckConfirmation(editor.dialogs()->messageDialogs[0], kQuitMessage);
    QVERIFY(Form1->isVisible());
    QVERIFY(!editor.application()->Terminated());
    QCOMPARE(editor.ReadSettings(), kUtf8Bom);

    // The second close asks again, and on Yes writes the default geometry 0, 0, 320, 240 with an
    // empty name, as no file was opened.
    editor.dialogs()->answers.enqueue(6);
    Form1->close();
    QCOMPARE(editor.dialogs()->messageDialogs.size(), 2);
    QVERIFY(editor.application()->Terminated());
    QCOMPARE(editor.ReadSettings(),
             kUtf8Bom + "[Form]\nX=0\nY=0\nW=320\nH=240\n\n[File]\nName=\n\n");
}

void tst_CloseNew::failedSettingsWriteKeepsTheWindowOpen() {
    EditorHarness editor;
    editor.Start();
    QTest::keyClicks(editor.memo(), QStringLiteral("keep"));
    QVERIFY(QFile::remove(editor.SettingsPath()));
    // A folder at the settings path makes creating the file fail, so each Exit below must report
    // it and keep the window.
    QVERIFY(QDir().mkdir(editor.SettingsPath()));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        editor.dialogs()->answers.enqueue(6);
        Form1->MenuItem5->trigger();
        QCOMPARE(editor.dialogs()->messageDialogs.size(), attempt);  // asks every time
        // Exactly one failure message per attempt, naming the settings path in the create-failure
        // form.
        QCOMPARE(editor.dialogs()->shownMessages.size(), attempt);
        const QString shown = editor.dialogs()->shownMessages.last();
        QVERIFY2(shown.startsWith(QStringLiteral("ファイル \"") + editor.SettingsPath() +
                                  QStringLiteral("\" を作成できません。")),
                 qPrintable(shown));
        QVERIFY(shown.endsWith(QLatin1Char('.')));
        QVERIFY(!editor.application()->Terminated());
        QVERIFY(Form1->isVisible());
        QCOMPARE(editor.memo()->Text(), QStringLiteral("keep"));
    }
    // Once the file can be written again, the next Exit ends the application.
    QVERIFY(QDir().rmdir(editor.SettingsPath()));
    editor.dialogs()->answers.enqueue(6);
    Form1->MenuItem5->trigger();
    QVERIFY(editor.application()->Terminated());
    // Only the start is compared: the mark, the Form header and X=0.
    QVERIFY(editor.ReadSettings().startsWith(kUtf8Bom + "[Form]\nX=0\n"));
}

QTEST_MAIN(tst_CloseNew)
#include "tst_closenew.moc"
