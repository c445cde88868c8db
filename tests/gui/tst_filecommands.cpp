// SPDX-License-Identifier: GPL-3.0-or-later
// File > Open and File > Save As with scripted file dialogs.
#include <signal.h>
#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QTest>

#include "formharness.h"
#include "mainwindow/filedialogs.h"
#include "platform/gui/components.h"
#include "tests/common/bytes.h"
#include "tests/common/files.h"
#include "tests/common/lockholder.h"

namespace {

void SetText(TMemo* memo, const QString& text) {
    memo->SetUtf8Text(text.toUtf8());
}

// Limits the size of the files this process writes for one scope: a longer write fails (EFBIG).
class FileSizeLimit {
  public:
    // SIGXFSZ is set to ignored before the limit is lowered, so a write past the limit returns
    // EFBIG instead of ending the test process with the signal's default action. The handler that
    // was in place is kept in oldHandler_. Only the soft limit rlim_cur is changed; the hard limit
    // read into old_ is passed back as it was.
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the handler, so no write can pass the small limit while the old
    // handler is back in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }

  private:
    // Holds both limits as they were before construction; the destructor writes them back whole.
    struct rlimit old_ {};
    sighandler_t oldHandler_;
};
}  // namespace

class tst_FileCommands : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void primeFileDialog_data();
    void primeFileDialog();
    void openLoadsTheFileAndSetsThePath();
    void openThatChangesNothing_data();
    void openThatChangesNothing();
    void failedOpenKeepsTextAndPath();
    void openRefusesWhatIsNotText_data();
    void openRefusesWhatIsNotText();
    void saveAsWritesUtf8WithMarkAndSetsThePath();
    void saveAsPrimedFromTheOpenedFile();
    void failedSaveKeepsPathAndText();
    void cancelledSaveWritesNothing();
};

// Each row gives a path and the folder and name PrimeFileDialog should split it into. The folder
// runs up to and includes the last '/', and the name is the rest: "/home/u/a.txt" gives "/home/u/"
// and "a.txt". Without a slash the folder is empty, and a path ending in '/' leaves the name
// empty.
void tst_FileCommands::primeFileDialog_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("full path") << QStringLiteral("/home/u/a.txt") << QStringLiteral("/home/u/")
                               << QStringLiteral("a.txt");
    QTest::newRow("no slash") << QStringLiteral("a.txt") << QString() << QStringLiteral("a.txt");
    QTest::newRow("root only") << QStringLiteral("/a.txt") << QStringLiteral("/")
                               << QStringLiteral("a.txt");
    QTest::newRow("ends with slash")
        << QStringLiteral("/home/u/") << QStringLiteral("/home/u/") << QString();
}

void tst_FileCommands::primeFileDialog() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    TOpenDialog dialog;
    // Both fields start as "stale", so each row shows that PrimeFileDialog overwrites them, with
    // empty strings too when the path is empty.
    dialog.InitialDir = QStringLiteral("stale");
    dialog.FileName = QStringLiteral("stale");
    PrimeFileDialog(&dialog, path);
    QCOMPARE(dialog.InitialDir, folder);
    QCOMPARE(dialog.FileName, name);
}

void tst_FileCommands::openLoadsTheFileAndSetsThePath() {
    EditorHarness editor;
    editor.Start();
    const QString file = editor.Path(QStringLiteral("notes"));  // no extension is added
    // The file holds UTF-16LE text with its mark and a CRLF break. The expected memo text "a\nb"
    // shows that the mark is consumed and that the break becomes a single LF.
    WriteFileBytes(file, kUtf16LeBom + Utf16Bytes(u"a\r\nb", false));
    // The current path primes the Open dialog, which is recorded as opened in "/old/dir/" with
    // "prev.txt" as its name.
    editor.fname() = QStringLiteral("/old/dir/prev.txt");
    SetText(editor.memo(), QStringLiteral("previous text"));
    editor.memo()->SetSelStart(4);
    editor.memo()->SetSelLength(3);
    // Queues the path that the scripted Open dialog returns.
    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem3->trigger();
    QCOMPARE(editor.dialogs()->fileDialogs.size(), 1);
    QCOMPARE(editor.dialogs()->fileDialogs[0].kind, TFileDialogKind::Open);
    QCOMPARE(editor.dialogs()->fileDialogs[0].initialDir, QStringLiteral("/old/dir/"));
    QCOMPARE(editor.dialogs()->fileDialogs[0].fileName, QStringLiteral("prev.txt"));
    QCOMPARE(editor.memo()->Text(), QStringLiteral("a\nb"));
    // A successful open puts the caret at the start and clears the selection set above (start 4,
    // length 3).
    QCOMPARE(editor.memo()->SelStart(), 0);
    QCOMPARE(editor.memo()->SelLength(), 0);
    QCOMPARE(editor.fname(), file);
    QVERIFY(editor.dialogs()->shownMessages.isEmpty());
}

// Each row names an entry in the test folder, and none of them is a readable regular file. The
// test expects the open to change nothing and show no message.
void tst_FileCommands::openThatChangesNothing_data() {
    QTest::addColumn<QString>("choice");  // empty: cancel
    QTest::newRow("cancel") << QString();
    QTest::newRow("folder") << QStringLiteral("sub");
    QTest::newRow("dangling link") << QStringLiteral("dangling");
    QTest::newRow("link to folder") << QStringLiteral("dirlink");
    QTest::newRow("missing") << QStringLiteral("missing.txt");
}

void tst_FileCommands::openThatChangesNothing() {
    QFETCH(QString, choice);
    EditorHarness editor;
    editor.Start();
    QVERIFY(QDir().mkdir(editor.Path(QStringLiteral("sub"))));
    // QFile::link takes the target first. "dangling" points to "nowhere", which is never created,
    // and "dirlink" below points to the folder "sub".
    QVERIFY(QFile::link(editor.Path(QStringLiteral("nowhere")),
                        editor.Path(QStringLiteral("dangling"))));
    QVERIFY(
        QFile::link(editor.Path(QStringLiteral("sub")), editor.Path(QStringLiteral("dirlink"))));
    SetText(editor.memo(), QStringLiteral("keep\nme"));
    editor.memo()->SetSelStart(2);
    editor.memo()->SetSelLength(4);
    editor.fname() = QStringLiteral("/x/y.txt");
    // An empty choice queues std::nullopt, which stands for a cancelled dialog. Any other choice
    // queues its full path in the test folder.
    editor.dialogs()->chosenFiles.enqueue(choice.isEmpty() ? std::nullopt
                                                           : std::optional(editor.Path(choice)));
    Form1->MenuItem3->trigger();
    QCOMPARE(editor.memo()->Text(), QStringLiteral("keep\nme"));
    QCOMPARE(editor.memo()->SelStart(), 2);
    QCOMPARE(editor.memo()->SelLength(), 4);
    QCOMPARE(editor.fname(), QStringLiteral("/x/y.txt"));
    QVERIFY(editor.dialogs()->shownMessages.isEmpty());
}

// A file that exists but cannot be read: another process holds a write lock on it.
void tst_FileCommands::failedOpenKeepsTextAndPath() {
    EditorHarness editor;
    editor.Start();
    const QString file = editor.Path(QStringLiteral("locked.txt"));
    WriteFileBytes(file, "new content");
    // Holds the lock from another process until Release, so the open triggered by MenuItem3 runs
    // into it.
    LockHolder holder(file);
    QVERIFY(holder.Locked());
    SetText(editor.memo(), QStringLiteral("unsaved work"));
    editor.memo()->SetSelStart(3);
    editor.memo()->SetSelLength(2);
    editor.fname() = QStringLiteral("/prev/file.txt");
    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem3->trigger();
    // The lock is given up as soon as the open is done, before any check runs.
    holder.Release();
    QCOMPARE(editor.memo()->Text(), QStringLiteral("unsaved work"));
    QCOMPARE(editor.memo()->SelStart(), 3);
    QCOMPARE(editor.memo()->SelLength(), 2);
    QCOMPARE(editor.fname(), QStringLiteral("/prev/file.txt"));
    // Exactly one message: the open-failure text with the path unquoted, followed by the system's
    // reason, which the test does not pin down.
    QCOMPARE(editor.dialogs()->shownMessages.size(), 1);
    const QString shown = editor.dialogs()->shownMessages[0];
    QVERIFY2(
        shown.startsWith(QStringLiteral("ファイル ") + file + QStringLiteral(" は開けません。 ")),
        qPrintable(shown));
    QVERIFY(shown.endsWith(QLatin1Char(' ')));  // ends in a blank: no "." added
}

// Files the text area could show only empty or cut: bytes after the mark that are not UTF-8,
// and U+0000 in any encoding.
void tst_FileCommands::openRefusesWhatIsNotText_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    // Turns a space-separated hex string into the file's bytes; QByteArray::fromHex skips the
    // spaces.
    auto row = [](const char* name, const char* hex) {
        QTest::newRow(name) << QByteArray::fromHex(hex);
    };
    row("Shift_JIS", "93 FA 96 7B 8C EA 0D 0A");  // 日本語 and a line break
    row("Latin-1", "63 61 66 E9");
    row("malformed UTF-8", "61 C3 28");
    row("UTF-8 mark, then a bad byte", "EF BB BF 61 FF");
    row("character cut off at the end", "E6 97 A5 E6 9C");
    row("NUL in UTF-8", "61 00 62 0A");
    row("UTF-16LE, NUL first", "FF FE 00 00 61 00");
    row("UTF-16BE, NUL last", "FE FF 00 61 00 00");
}

// Refused as a file that cannot be opened, in the system's words for bytes that are no
// character; the text, caret, selection, edit history and path stay, so the next Save As is
// offered the previous file and the refused one keeps its bytes.
void tst_FileCommands::openRefusesWhatIsNotText() {
    QFETCH(QByteArray, fileBytes);
    EditorHarness editor;
    editor.Start();
    const QString file = editor.Path(QStringLiteral("refused.txt"));
    WriteFileBytes(file, fileBytes);
    const QString previous = editor.Path(QStringLiteral("previous.txt"));
    editor.fname() = previous;
    SetText(editor.memo(), QStringLiteral("unsaved\nwork"));
    // Offset 7 lies between "unsaved" and the line break, so the typed "!" gives "unsaved!\nwork"
    // as an edit that the undo at the end can take back.
    editor.memo()->SetSelStart(7);
    QTest::keyClicks(editor.memo(), QStringLiteral("!"));
    // The selection then covers offsets 2 to 8 and must come through the refused open unchanged.
    editor.memo()->SetSelStart(2);
    editor.memo()->SetSelLength(6);

    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem3->trigger();
    // The message must match in full: the open-failure text, the path, then the system's text for
    // an invalid multibyte sequence with its trailing blank.
    QCOMPARE(editor.dialogs()->shownMessages,
             QList<QString>{QStringLiteral("ファイル ") + file +
                            QStringLiteral(" は開けません。 Invalid or incomplete multibyte or "
                                           "wide character ")});
    QCOMPARE(editor.memo()->Text(), QStringLiteral("unsaved!\nwork"));
    QCOMPARE(editor.memo()->SelStart(), 2);
    QCOMPARE(editor.memo()->SelLength(), 6);
    QCOMPARE(editor.fname(), previous);

    // The next Save As offers the previous file; taking it leaves the refused file alone.
    editor.dialogs()->chosenFiles.enqueue(previous);
    Form1->MenuItem4->trigger();
    // fileDialogs[1] is the Save As dialog, because [0] was the refused Open. It is primed from
    // the previous path, not from the refused one.
    QCOMPARE(editor.dialogs()->fileDialogs[1].initialDir, editor.Folder());
    QCOMPARE(editor.dialogs()->fileDialogs[1].fileName, QStringLiteral("previous.txt"));
    // The save writes a UTF-8 mark and then the text, including the typed "!".
    QCOMPARE(ReadFileBytes(previous), kUtf8Bom + "unsaved!\nwork");
    QCOMPARE(ReadFileBytes(file), fileBytes);

    // The typed "!" is still the last edit step.
    Form1->MenuItem7->trigger();
    QCOMPARE(editor.memo()->Text(), QStringLiteral("unsaved\nwork"));
}

void tst_FileCommands::saveAsWritesUtf8WithMarkAndSetsThePath() {
    EditorHarness editor;
    editor.Start();
    // The text mixes three-byte UTF-8 characters, an empty line and a character outside the BMP,
    // which UTF-8 writes as four bytes.
    SetText(editor.memo(), QStringLiteral("一行目\n\nline 3 \U0001F600"));
    editor.memo()->SetSelStart(2);
    const QString file = editor.Path(QStringLiteral("out"));
    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem4->trigger();
    QCOMPARE(editor.dialogs()->fileDialogs.size(), 1);
    QCOMPARE(editor.dialogs()->fileDialogs[0].kind, TFileDialogKind::Save);
    // With no current path, the Save dialog gets an empty folder and an empty name.
    QCOMPARE(editor.dialogs()->fileDialogs[0].initialDir, QString());
    QCOMPARE(editor.dialogs()->fileDialogs[0].fileName, QString());
    QCOMPARE(ReadFileBytes(file),
             kUtf8Bom + QStringLiteral("一行目\n\nline 3 \U0001F600").toUtf8());
    QCOMPARE(editor.fname(), file);
    QCOMPARE(editor.memo()->SelStart(), 2);
    // The chosen name "out" is used as it stands; no ".txt" is appended.
    QVERIFY(!QFile::exists(file + QStringLiteral(".txt")));

    // An empty text saves as the mark alone.
    editor.memo()->Lines()->Clear();
    const QString second = editor.Path(QStringLiteral("empty.txt"));
    editor.dialogs()->chosenFiles.enqueue(second);
    Form1->MenuItem4->trigger();
    QCOMPARE(ReadFileBytes(second), kUtf8Bom);
    QCOMPARE(editor.fname(), second);
    // The second dialog is primed from the first save's path, "out" in the test folder.
    QCOMPARE(editor.dialogs()->fileDialogs[1].initialDir, editor.Folder());
    QCOMPARE(editor.dialogs()->fileDialogs[1].fileName, QStringLiteral("out"));
}

void tst_FileCommands::saveAsPrimedFromTheOpenedFile() {
    EditorHarness editor;
    editor.Start();
    const QString file = editor.Path(QStringLiteral("crlf.txt"));
    // The file has CRLF breaks. After opening it and saving over it, the file holds LF breaks
    // behind a UTF-8 mark.
    WriteFileBytes(file, "a\r\nb\r\n");
    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem3->trigger();
    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem4->trigger();
    QCOMPARE(editor.dialogs()->fileDialogs[1].initialDir, editor.Folder());
    QCOMPARE(editor.dialogs()->fileDialogs[1].fileName, QStringLiteral("crlf.txt"));
    QCOMPARE(ReadFileBytes(file), kUtf8Bom + "a\nb\n");
}

void tst_FileCommands::failedSaveKeepsPathAndText() {
    EditorHarness editor;
    editor.Start();
    SetText(editor.memo(), QStringLiteral("text"));
    editor.fname() = QStringLiteral("/prev/file.txt");
    // A folder stands at the chosen path, so creating the file fails. The message quotes the path
    // and ends in '.'.
    const QString folder = editor.Path(QStringLiteral("taken"));
    QVERIFY(QDir().mkdir(folder));
    editor.dialogs()->chosenFiles.enqueue(folder);
    Form1->MenuItem4->trigger();
    QCOMPARE(editor.fname(), QStringLiteral("/prev/file.txt"));
    QCOMPARE(editor.memo()->Text(), QStringLiteral("text"));
    // The failed save leaves the folder in place.
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(editor.dialogs()->shownMessages.size(), 1);
    const QString shown = editor.dialogs()->shownMessages[0];
    QVERIFY2(shown.startsWith(QStringLiteral("ファイル \"") + folder +
                              QStringLiteral("\" を作成できません。")),
             qPrintable(shown));
    QVERIFY(shown.endsWith(QLatin1Char('.')));

    // A write that fails: the failure box says so with a "." added, and the old file is kept.
    const QString full = editor.Path(QStringLiteral("full"));
    // "old" is written before the limit is set, because under a two-byte limit this three-byte
    // write would fail too.
    WriteFileBytes(full, "old");
    editor.dialogs()->chosenFiles.enqueue(full);
    {
        // Inside this block no write can go past byte 2, so writing the mark and "text" fails. The
        // block closes before the checks, which read files under the normal limit.
        FileSizeLimit limit(2);
        Form1->MenuItem4->trigger();
    }
    QCOMPARE(editor.dialogs()->shownMessages.size(), 2);
    QCOMPARE(editor.dialogs()->shownMessages[1], QStringLiteral("ストリームへの書き込みエラー."));
    QCOMPARE(editor.fname(), QStringLiteral("/prev/file.txt"));
    // The failed save leaves the file's three bytes as they were.
    QCOMPARE(ReadFileBytes(full), QByteArray("old"));
}

void tst_FileCommands::cancelledSaveWritesNothing() {
    EditorHarness editor;
    editor.Start();
    editor.fname() = editor.Path(QStringLiteral("a.txt"));
    // std::nullopt cancels the dialog, so no file appears at the current path and the path is
    // kept.
    editor.dialogs()->chosenFiles.enqueue(std::nullopt);
    Form1->MenuItem4->trigger();
    QVERIFY(!QFile::exists(editor.Path(QStringLiteral("a.txt"))));
    QCOMPARE(editor.fname(), editor.Path(QStringLiteral("a.txt")));
}

QTEST_MAIN(tst_FileCommands)
#include "tst_filecommands.moc"
