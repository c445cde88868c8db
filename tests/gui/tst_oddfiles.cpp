// SPDX-License-Identifier: GPL-3.0-or-later
// Files the editor cannot make much sense of, opened through File > Open: the editor survives,
// and either the text area shows what the reading rules give and Save As writes that text back,
// or the file is refused and nothing changes.
#include <unistd.h>
#include <QRandomGenerator>
#include <QTest>

#include <cerrno>

#include "formharness.h"
#include "platform/gui/components.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/textcodec.h"
#include "platform/rtl/textlimit.h"
#include "tests/common/bytes.h"
#include "tests/common/failures.h"
#include "tests/common/files.h"
#include "tests/common/oddkinds.h"

namespace {

QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

// `bytes` with every two-byte unit 00 00 made "xx", so that as UTF-16 they hold no NUL.
QByteArray WithoutNulUnits(QByteArray bytes) {
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') {
            bytes[i] = bytes[i + 1] = 'x';
        }
    }
    return bytes;
}

// The text area's text for a file of UTF-16 code units without NUL, by the reading rules taken
// one at a time: an unpaired surrogate is held as "?"; a text ending in LF gets one more unless
// it is a lone LF; CR LF and CR break lines like LF; a break at the very end makes no further
// line.
QString TextOfUtf16(const QByteArray& bytesAfterMark, bool bigEndian) {
    QString text = Utf16Units(bytesAfterMark, bigEndian);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            text[i] = u'?';
        }
    }
    if (text.endsWith(u'\n') && text != QStringLiteral("\n")) {
        text += u'\n';
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    return text;
}

// One million characters on one line: ASCII, two- and three-byte characters, and characters
// beyond U+FFFF (two UTF-16 code units each).
QString MillionCharacterLine() {
    const QList<QString> pieces = {QStringLiteral("abc "), QStringLiteral("é"),
                                   QStringLiteral("語"), QStringLiteral("\U0001F600")};
    QString line;
    qsizetype characters = 0;
    for (int i = 0; characters < 1000000; ++i) {
        const QString& piece = pieces[i % pieces.size()];
        line += piece;
        characters += piece.toUcs4().size();
    }
    return line;
}

// What a refusal of anything but a regular file reports.
constexpr int kNotRegularFile = EOPNOTSUPP;

// The editor after an Open or Save As that must have changed nothing: text, caret, selection,
// edit history and path as before, and one failure box with `message`.
void ExpectNothingChanged(const EditorHarness& editor, const QString& message) {
    QCOMPARE(editor.dialogs()->shownMessages, QList<QString>{message});
    QCOMPARE(editor.fname(), editor.Path(QStringLiteral("previous.txt")));
    QCOMPARE(editor.memo()->Text(), QStringLiteral("previous text!"));
    QCOMPARE(editor.memo()->SelStart(), 9);
    QCOMPARE(editor.memo()->SelLength(), 4);
    // The typed "!" is still the last edit step.
    Form1->MenuItem7->trigger();
    QCOMPARE(editor.memo()->Text(), QStringLiteral("previous text"));
}

// An editor with a text whose last edit step typed "!", part of it selected, and a path.
void StartWithText(EditorHarness& editor) {
    editor.Start();
    editor.memo()->SetUtf8Text("previous text");
    editor.memo()->SetSelStart(13);
    QTest::keyClicks(editor.memo(), QStringLiteral("!"));
    editor.memo()->SetSelStart(9);
    editor.memo()->SetSelLength(4);
    editor.fname() = editor.Path(QStringLiteral("previous.txt"));
}

}  // namespace

class tst_OddFiles : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void openShowsWhatTheRulesGive_data();
    void openShowsWhatTheRulesGive();
    void openRefusesWhatIsNotText_data();
    void openRefusesWhatIsNotText();
    void otherKindsAreRefused_data();
    void otherKindsAreRefused();
    void settingsFileOfOtherKindStopsTheStart_data();
    void settingsFileOfOtherKindStopsTheStart();
    void openRefusesTooLargeText_data();
    void openRefusesTooLargeText();
};

void tst_OddFiles::openShowsWhatTheRulesGive_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("0-byte file") << QByteArray() << QString();
    const QByteArray randomUnits = WithoutNulUnits(RandomBytes(1 << 16, 7));
    QTest::newRow("random bytes after a UTF-16LE mark")
        << kUtf16LeBom + randomUnits << TextOfUtf16(randomUnits, false);
    QTest::newRow("random bytes after a UTF-16BE mark")
        << kUtf16BeBom + randomUnits << TextOfUtf16(randomUnits, true);
    const QString line = MillionCharacterLine();
    QTest::newRow("1-million-character line") << line.toUtf8() << line;
    QTest::newRow("1-million-character line, CR at the end") << line.toUtf8() + '\r' << line;
    QTest::newRow("lone CRs only") << QByteArray(1000, '\r') << QString(999, u'\n');
    QTest::newRow("UTF-16LE, odd byte count")
        << kUtf16LeBom + Utf16Bytes(u"ab", false) + 'c' << QStringLiteral("ab");
    QTest::newRow("UTF-16BE, odd byte count after a high surrogate")
        << kUtf16BeBom + Utf16Bytes(u"a", true) + "\xD8\x3D\xDE" << QStringLiteral("a?");
    QTest::newRow("UTF-16LE, unpaired surrogates")
        << kUtf16LeBom +
               Utf16Bytes(Units({0xD800, u'a', 0xDC00, 0xD83D, 0xDE00, u'\r', u'\n', 0xDBFF}),
                          false)
        << QStringLiteral("?a?\U0001F600\n?");
    QTest::newRow("UTF-16BE, surrogates in the wrong order")
        << kUtf16BeBom + Utf16Bytes(Units({0xDE00, 0xD83D, u'\n'}), true) << QStringLiteral("??\n");
    QTest::newRow("two UTF-8 marks: the second is a character")
        << kUtf8Bom + kUtf8Bom + "a" << QStringLiteral("\uFEFFa");
}

void tst_OddFiles::openShowsWhatTheRulesGive() {
    QFETCH(QByteArray, fileBytes);
    QFETCH(QString, text);
    // The codec gives the same text, so that a failure below is the text area's.
    QVERIFY(TextFromFileBytes(fileBytes) == text.toUtf8());

    EditorHarness editor;
    editor.Start();
    editor.memo()->SetUtf8Text("previous text");
    const QString file = editor.Path(QStringLiteral("odd"));
    WriteFileBytes(file, fileBytes);
    editor.dialogs()->chosenFiles.enqueue(file);
    Form1->MenuItem3->trigger();
    QVERIFY(editor.dialogs()->shownMessages.isEmpty());
    QCOMPARE(editor.fname(), file);
    const QString shown = editor.memo()->Text();
    QVERIFY2(
        shown == text,
        qPrintable(
            QStringLiteral("%1 code units shown, %2 expected").arg(shown.size()).arg(text.size())));
    QCOMPARE(editor.memo()->TextLength(), text.size());
    QCOMPARE(editor.memo()->SelStart(), 0);
    QCOMPARE(editor.memo()->SelLength(), 0);

    const QString saved = editor.Path(QStringLiteral("saved"));
    editor.dialogs()->chosenFiles.enqueue(saved);
    Form1->MenuItem4->trigger();
    QVERIFY(editor.dialogs()->shownMessages.isEmpty());
    QVERIFY(ReadFileBytes(saved) == kUtf8Bom + text.toUtf8());
    QVERIFY(ReadFileBytes(file) == fileBytes);
}

// Large files that would show empty or cut are refused, and nothing changes. Random bytes are,
// with overwhelming likelihood and certainly with this seed, not well-formed UTF-8.
void tst_OddFiles::openRefusesWhatIsNotText_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::newRow("NULs") << QByteArray(4096, '\0');
    QTest::newRow("NULs after a UTF-16LE mark") << kUtf16LeBom + QByteArray(4096, '\0');
    QTest::newRow("random bytes") << RandomBytes(1 << 16, 20240601);
    const QByteArray line = MillionCharacterLine().toUtf8();
    QTest::newRow("1-million-character line, bad byte at the end") << line + '\xFF';
    QTest::newRow("1-million-character line, NUL at the end") << line + '\0';
    QTest::newRow("1-million-character line, cut-off character at the end")
        << line + "\xF0\x9F\x98";
    QByteArray units = Utf16Bytes(MillionCharacterLine(), true);
    units.insert((units.size() / 2) & ~qsizetype(1), QByteArray(2, '\0'));
    QTest::newRow("1-million-character UTF-16BE line, NUL in the middle") << kUtf16BeBom + units;
}

void tst_OddFiles::openRefusesWhatIsNotText() {
    QFETCH(QByteArray, fileBytes);
    EditorHarness editor;
    StartWithText(editor);
    const QString path = editor.Path(QStringLiteral("odd"));
    WriteFileBytes(path, fileBytes);
    editor.dialogs()->chosenFiles.enqueue(path);
    Form1->MenuItem3->trigger();
    ExpectNothingChanged(editor, OpenMessage(path, EILSEQ));
    QVERIFY(ReadFileBytes(path) == fileBytes);
}

// Open and Save As neither block nor read without end on a file that is not a regular one:
// refused at once, and nothing changes (an idle FIFO's writer gets no byte).
void tst_OddFiles::otherKindsAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("save");
    QStringList names;
    for (const char* kind : OddKinds::kNames)
        names << QString::fromLatin1(kind);
    names << QStringLiteral("/dev/zero");
    for (const bool save : {false, true}) {
        for (const QString& name : names) {
            QTest::addRow("%s %s", save ? "Save As" : "Open", qPrintable(name)) << name << save;
        }
    }
}

void tst_OddFiles::otherKindsAreRefused() {
    QFETCH(QString, name);
    QFETCH(bool, save);
    EditorHarness editor;
    OddKinds kinds(editor.Folder());
    QVERIFY(kinds.Ready());
    StartWithText(editor);
    const QString path = name.startsWith(u'/') ? name : editor.Path(name);
    editor.dialogs()->chosenFiles.enqueue(path);
    if (save) {
        Form1->MenuItem4->trigger();
        // The failure report ends the message with ".".
        ExpectNothingChanged(editor, CreateMessage(path, kNotRegularFile) + u'.');
    } else {
        Form1->MenuItem3->trigger();
        ExpectNothingChanged(editor, OpenMessage(path, kNotRegularFile));
    }
    QVERIFY(kinds.BusyFifoEmpty());
}

void tst_OddFiles::settingsFileOfOtherKindStopsTheStart_data() {
    QTest::addColumn<QString>("name");
    for (const char* kind : OddKinds::kNames) {
        QTest::newRow(kind) << QString::fromLatin1(kind);
    }
}

// The settings file is read like a text file: anything but a regular file is refused, and the
// start ends with the failure.
void tst_OddFiles::settingsFileOfOtherKindStopsTheStart() {
    QFETCH(QString, name);
    EditorHarness editor;
    OddKinds kinds(editor.Folder());
    QVERIFY(kinds.Ready());
    QVERIFY(::symlink(name.toUtf8().constData(), editor.SettingsPath().toUtf8().constData()) == 0);
    QString message;
    try {
        editor.Start();
    } catch (const EFOpenError& failure) {
        message = failure.Message();
    }
    QCOMPARE(Form1, nullptr);
    QCOMPARE(message, OpenMessage(editor.SettingsPath(), kNotRegularFile));
    QVERIFY(kinds.BusyFifoEmpty());
}

// A text larger than the text area holds is refused before anything changes. Rows: the largest
// text (0: as built), and the file's bytes, or the size of a sparse file.
void tst_OddFiles::openRefusesTooLargeText_data() {
    QTest::addColumn<qsizetype>("largest");
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<qint64>("sparseSize");
    QTest::newRow("a sparse file above the largest file")
        << qsizetype(0) << QByteArray() << qint64(LargestTextFile() + 1);
    QTest::newRow("a file above the largest file")
        << qsizetype(10) << QByteArray(23, 'a') << qint64(0);
    QTest::newRow("text above the largest text")
        << qsizetype(10) << QByteArray(11, 'a') << qint64(0);
    const QString cjk = QStringLiteral("日本語日");  // 10 file bytes, 12 bytes in the text area
    QTest::newRow("UTF-16 text that grows above it")
        << qsizetype(10) << kUtf16LeBom + Utf16Bytes(cjk, false) << qint64(0);
}

void tst_OddFiles::openRefusesTooLargeText() {
    QFETCH(qsizetype, largest);
    QFETCH(QByteArray, fileBytes);
    QFETCH(qint64, sparseSize);
    EditorHarness editor;
    StartWithText(editor);
    const QString path = editor.Path(QStringLiteral("large.txt"));
    WriteFileBytes(path, fileBytes);
    if (sparseSize > 0) {
        QVERIFY(::truncate(path.toUtf8().constData(), off_t(sparseSize)) == 0);
    }
    std::optional<ScopedLargestText> limit;
    if (largest > 0) {
        limit.emplace(largest);
    }
    editor.dialogs()->chosenFiles.enqueue(path);
    Form1->MenuItem3->trigger();
    ExpectNothingChanged(editor, OpenMessage(path, EFBIG));
}

QTEST_MAIN(tst_OddFiles)
#include "tst_oddfiles.moc"
