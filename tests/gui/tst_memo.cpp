// SPDX-License-Identifier: GPL-3.0-or-later
// The text area: positions in UTF-16 units, the edit operations and their history, the keys it
// keeps and the keys it leaves to the window, and loading and saving its lines.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "platform/gui/memo.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "tests/common/bytes.h"
#include "tests/common/files.h"

using namespace Qt::Literals::StringLiterals;

// How the text came to the area.
enum class TextSource { AsMade, Set, Typed, Undone, Loaded, Cleared };

// Each test gets a new window holding one TMemo from init() and loses it in cleanup(), so text,
// history, selection and focus never carry over from one test to the next. The system clipboard is
// shared, so init() clears it and every test that reads it sets it first.
class TestMemo : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();

    // Paste as the area does it; where the caret goes after the window's Paste is the handler's
    // rule, tested with the Edit commands.
    void pasteOverSelectionThenOneUndo();
    void pasteWithoutClipboardText();

    // Edit history.
    void undoTyping_data();
    void undoTyping();
    void undoTypingOverSelection();
    void undoDeleteSelection_data();
    void undoDeleteSelection();
    void undoKeyRun_data();
    void undoKeyRun();
    void undoCut();
    void deleteSelectionIsItsOwnStep();
    void pasteIsItsOwnStep();
    void undoWithEmptyHistory();

    // Clipboard.
    void copyWithSelection_data();
    void copyWithSelection();
    void nothingSelected_data();
    void nothingSelected();
    void deleteSelectionLeavesClipboard();

    // Keys.
    void tabInsertsNothing_data();
    void tabInsertsNothing();
    void removedKeysDoNothing_data();
    void removedKeysDoNothing();
    void shortcutOverride_data();
    void shortcutOverride();
    void keptKeys_data();
    void keptKeys();
    void typedTextOutsideBmp();

    // Positions.
    void selection_data();
    void selection();
    void selStartIsTheSmallerEnd();
    void textLength_data();
    void textLength();

    // Lines.
    void loadFromFile_data();
    void loadFromFile();
    void loadEmptiesHistory();
    void loadFailureKeepsText_data();
    void loadFailureKeepsText();
    void saveToFile_data();
    void saveToFile();
    void saveFailureKeepsText();
    void clearThenUndo();
    void count_data();
    void count();

    // Drawing.
    void paintAsksNoStyling_data();
    void paintAsksNoStyling();
    void byteMarksDropped_data();
    void byteMarksDropped();

    // Mouse, context menu, input methods.
    void ctrlDragSelectsStream();
    void noContextMenu();
    void inputMethodSeesCaretLine();

  private:
    // Built once with the test object and kept for the whole run, so files and folders written by
    // one test are still there for later tests. loadFailureKeepsText depends on this, since it
    // rewrites the same names for every row.
    QTemporaryDir dir_;
    // Owns the area through Qt's parent chain: resetting it in cleanup() deletes memo_ as well.
    std::unique_ptr<QWidget> window_;
    // Not owning; cleanup() sets it back to null once window_ has deleted the widget it points to.
    TMemo* memo_ = nullptr;

    // Joins with a forward slash, e.g. Path("a.txt") gives "<temporary folder>/a.txt".
    QString Path(const QString& name) const { return dir_.path() + u'/' + name; }
    // Goes through the UTF-8 setter, while every position the tests check is in UTF-16 units:
    // "a😀b" is 6 UTF-8 bytes but only 4 units.
    void SetText(const QString& text) { memo_->SetUtf8Text(text.toUtf8()); }
    // The start is set first and the length counts from it: Select(6, 5) on "hello world" selects
    // "world". SetSelLength(0) afterwards leaves the start where it is.
    void Select(int start, int length) {
        memo_->SetSelStart(start);
        memo_->SetSelLength(length);
    }
    // Brings the shared sample text into the area by one of the routes in TextSource, so the
    // drawing tests can check that each route leaves the engine in the same state.
    void BringText(TextSource source);
    // Sends an engine message with no arguments and returns its raw answer, which is in the
    // engine's own byte positions rather than UTF-16 units.
    long Send(unsigned int message) const { return memo_->SendScintilla(message); }
    // The engine's stand-in drawn for `character` (UTF-8), empty when it draws the character.
    QByteArray RepresentationOf(const QByteArray& character) const {
        // Zero-filled, so an answer of length 0 gives back an empty array.
        char drawn[16] = {};
        // The engine writes the representation into drawn and returns its length in bytes, and
        // only those bytes are kept.
        const long length = memo_->SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION,
                                                 character.constData(), drawn);
        return QByteArray(drawn, int(length));
    }
    // SelStart and SelLength report only the smaller end and the size. Comparing the engine's
    // caret with the selection's end is how the tests tell a selection whose caret sits at its end
    // from one whose caret sits at its start.
    bool CaretAtSelectionEnd() const {
        return memo_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) ==
               memo_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    }
};

// Returns the application's one clipboard, shared by every test in the run.
static QClipboard* Clipboard() {
    return QGuiApplication::clipboard();
}

void TestMemo::init() {
    QVERIFY(dir_.isValid());
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    memo_ = new TMemo(window_.get());
    layout->addWidget(memo_);
    // The 240-pixel height shows more lines than any sample text has, which the PageDown and
    // Shift+PageUp rows of keptKeys depend on.
    window_->resize(320, 240);
    window_->show();
    window_->activateWindow();
    // Waits for the window to become active before asking for focus, because keyboard focus only
    // comes to a widget in the active window.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    memo_->SetFocus();
    // Focus can arrive after SetFocus returns, hence the polling check.
    QTRY_VERIFY(memo_->hasFocus());
    // Leaves nothing from an earlier test on the clipboard.
    Clipboard()->clear();
}

void TestMemo::cleanup() {
    window_.reset();
    memo_ = nullptr;
}

// ---- Paste ----

void TestMemo::pasteOverSelectionThenOneUndo() {
    SetText(u"hello world"_s);
    Select(6, 5);
    Clipboard()->setText(u"there"_s);
    // Replaces the selection "world" with the clipboard text.
    memo_->PasteFromClipboard();
    QCOMPARE(memo_->Text(), u"hello there"_s);
    // One Undo takes back both the removal and the insertion, and the old selection comes back (6,
    // 5) with the caret at its end.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"hello world"_s);
    QCOMPARE(memo_->SelStart(), 6);
    QCOMPARE(memo_->SelLength(), 5);
    QVERIFY(CaretAtSelectionEnd());
    // The one step is gone: a further Undo finds nothing.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"hello world"_s);
    QCOMPARE(memo_->SelLength(), 5);
}

// The clipboard holds only non-text data, so there is no text to paste. Paste must leave the text
// and the selection alone and record no step.
void TestMemo::pasteWithoutClipboardText() {
    SetText(u"abc"_s);
    Select(1, 1);
    // Not deleted here: setMimeData hands the object to the clipboard, which owns it from then on.
    auto* image = new QMimeData;
    image->setData(u"application/octet-stream"_s, QByteArray("\x01\x02", 2));
    Clipboard()->setMimeData(image);
    memo_->PasteFromClipboard();
    QCOMPARE(memo_->Text(), u"abc"_s);
    QCOMPARE(memo_->SelStart(), 1);
    QCOMPARE(memo_->SelLength(), 1);
    // Nothing to undo: SetText leaves no history (see undoWithEmptyHistory), and the refused paste
    // added none.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"abc"_s);
}

// ---- Edit history ----

void TestMemo::undoTyping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("typed");

    // The area starts empty in init(), so caret 0 is its only position.
    QTest::newRow("into empty") << u""_s << 0 << u"abc"_s;
    QTest::newRow("in the middle") << u"xy"_s << 1 << u"abc"_s;
    // Caret 2 sits after the surrogate pair (units 0-1). The blank in "q r" checks that a space
    // does not split the run into two steps, giving "😀q rz".
    QTest::newRow("after a non-BMP character") << u"😀z"_s << 2 << u"q r"_s;
}

// A run of typing is one step; rolling it back leaves the caret where it began.
void TestMemo::undoTyping() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, typed);

    SetText(text);
    memo_->SetSelStart(caret);
    QTest::keyClicks(memo_, typed);
    // The expected text comes from QString::insert, which counts UTF-16 units just as the area's
    // positions do.
    QCOMPARE(memo_->Text(), QString(text).insert(caret, typed));
    memo_->UnDo();
    QCOMPARE(memo_->Text(), text);
    QCOMPARE(memo_->SelStart(), caret);
    QCOMPARE(memo_->SelLength(), 0);
}

void TestMemo::undoTypingOverSelection() {
    SetText(u"hello world"_s);
    Select(6, 5);
    // Typing over a selection removes it and inserts "x"; the one Undo below must take back both.
    QTest::keyClick(memo_, Qt::Key_X);
    QCOMPARE(memo_->Text(), u"hello x"_s);
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"hello world"_s);
    QCOMPARE(memo_->SelStart(), 6);
    QCOMPARE(memo_->SelLength(), 5);
    QVERIFY(CaretAtSelectionEnd());
}

void TestMemo::undoDeleteSelection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("remaining");

    QTest::newRow("a word") << u"hello world"_s << 6 << 5 << u"hello "_s;
    // Units 2 to 7 of "one\ntwo\nthree" are "e\ntwo\n", so "on" and "three" are joined.
    QTest::newRow("across lines") << u"one\ntwo\nthree"_s << 2 << 6 << u"onthree"_s;
    // Start 1 and length 2 cover exactly the surrogate pair.
    QTest::newRow("outside the BMP") << u"a😀b"_s << 1 << 2 << u"ab"_s;
}

// The removed text comes back selected, with the caret at its end.
void TestMemo::undoDeleteSelection() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, remaining);

    SetText(text);
    Select(start, length);
    // After the deletion the caret sits at the old start with nothing selected.
    memo_->DeleteSelection();
    QCOMPARE(memo_->Text(), remaining);
    QCOMPARE(memo_->SelStart(), start);
    QCOMPARE(memo_->SelLength(), 0);
    memo_->UnDo();
    QCOMPARE(memo_->Text(), text);
    QCOMPARE(memo_->SelStart(), start);
    QCOMPARE(memo_->SelLength(), length);
    QVERIFY(CaretAtSelectionEnd());
}

void TestMemo::undoKeyRun_data() {
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<int>("restoredStart");

    // Text "abcd": two presses remove "bc" either way.
    QTest::newRow("Backspace") << 3 << int(Qt::Key_Backspace) << u"ad"_s << 1;
    QTest::newRow("Delete") << 1 << int(Qt::Key_Delete) << u"ad"_s << 1;
}

// Neighbouring removals by one key form one step; Undo puts all of them back, selected.
void TestMemo::undoKeyRun() {
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(QString, remaining);
    QFETCH(int, restoredStart);

    SetText(u"abcd"_s);
    memo_->SetSelStart(caret);
    QTest::keyClick(memo_, Qt::Key(key));
    QTest::keyClick(memo_, Qt::Key(key));
    QCOMPARE(memo_->Text(), remaining);
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"abcd"_s);
    // Both removed characters come back as one selection of length 2, whichever key removed them.
    QCOMPARE(memo_->SelStart(), restoredStart);
    QCOMPARE(memo_->SelLength(), 2);
    QVERIFY(CaretAtSelectionEnd());
}

void TestMemo::undoCut() {
    SetText(u"hello world"_s);
    Select(0, 6);
    // Cut sends "hello " to the clipboard and, like DeleteSelection, leaves the caret at the old
    // start.
    memo_->CutToClipboard();
    QCOMPARE(Clipboard()->text(), u"hello "_s);
    QCOMPARE(memo_->Text(), u"world"_s);
    QCOMPARE(memo_->SelStart(), 0);
    QCOMPARE(memo_->SelLength(), 0);
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"hello world"_s);
    QCOMPARE(memo_->SelStart(), 0);
    QCOMPARE(memo_->SelLength(), 6);
    QVERIFY(CaretAtSelectionEnd());
}

// A one-character removal right after a Delete-key removal at the same place stays apart.
void TestMemo::deleteSelectionIsItsOwnStep() {
    SetText(u"abcd"_s);
    memo_->SetSelStart(1);
    // The Delete key removes "b", leaving the caret at 1 in "acd".
    QTest::keyClick(memo_, Qt::Key_Delete);
    QCOMPARE(memo_->Text(), u"acd"_s);
    Select(1, 1);
    // Removes "c" at the same place the Delete key just worked. Had the two merged, the Undo below
    // would bring back "abcd".
    memo_->DeleteSelection();
    QCOMPARE(memo_->Text(), u"ad"_s);
    // Only the DeleteSelection step is undone, and "c" comes back selected.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"acd"_s);
    QCOMPARE(memo_->SelStart(), 1);
    QCOMPARE(memo_->SelLength(), 1);
}

// A paste continuing a run of typing is a step of its own.
void TestMemo::pasteIsItsOwnStep() {
    // Types into the area init() left empty, so the caret ends at 2.
    QTest::keyClicks(memo_, u"ab"_s);
    Clipboard()->setText(u"cd"_s);
    memo_->PasteFromClipboard();
    QCOMPARE(memo_->Text(), u"abcd"_s);
    // The first Undo removes only the pasted "cd" and leaves the caret where the paste began.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"ab"_s);
    QCOMPARE(memo_->SelStart(), 2);
    QCOMPARE(memo_->SelLength(), 0);
    // The second Undo removes the typing.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u""_s);
}

void TestMemo::undoWithEmptyHistory() {
    // SetText records no step, so the Undo below must change neither the text nor the selection
    // (2, 3).
    SetText(u"abc\ndef"_s);
    Select(2, 3);
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"abc\ndef"_s);
    QCOMPARE(memo_->SelStart(), 2);
    QCOMPARE(memo_->SelLength(), 3);
}

// ---- Clipboard ----

void TestMemo::copyWithSelection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("copied");

    QTest::newRow("a word") << u"hello world"_s << 6 << 5 << u"world"_s;
    // Start 2 and length 3 of "one\ntwo" cover "e", the line break and "t"; the break is copied as
    // LF alone.
    QTest::newRow("a line break as LF") << u"one\ntwo"_s << 2 << 3 << u"e\nt"_s;
    QTest::newRow("outside the BMP") << u"a😀b"_s << 1 << 2 << u"😀"_s;
    // Each of these three characters is one UTF-16 unit but three UTF-8 bytes, so unit positions
    // 1-3 map to bytes 3-9.
    QTest::newRow("Japanese") << u"日本語"_s << 1 << 2 << u"本語"_s;
}

void TestMemo::copyWithSelection() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, copied);

    SetText(text);
    Select(start, length);
    // Copy must leave the text and the selection untouched, including the caret's end.
    memo_->CopyToClipboard();
    QCOMPARE(Clipboard()->text(), copied);
    QCOMPARE(memo_->Text(), text);
    QCOMPARE(memo_->SelStart(), start);
    QCOMPARE(memo_->SelLength(), length);
    QVERIFY(CaretAtSelectionEnd());
}

void TestMemo::nothingSelected_data() {
    QTest::addColumn<int>("caret");
    QTest::newRow("at the start") << 0;
    QTest::newRow("inside") << 1;
    // Caret 3 sits before the LF of "abc\ndef", and caret 7 at the end of the text.
    QTest::newRow("before a line break") << 3;
    QTest::newRow("at the end") << 7;
}

// Copy, Cut and Delete with nothing selected change neither the text nor the clipboard.
void TestMemo::nothingSelected() {
    QFETCH(int, caret);

    SetText(u"abc\ndef"_s);
    memo_->SetSelStart(caret);
    // The marker text shows whether Copy or Cut wrote anything.
    Clipboard()->setText(u"keep"_s);
    memo_->CopyToClipboard();
    QCOMPARE(Clipboard()->text(), u"keep"_s);
    memo_->CutToClipboard();
    QCOMPARE(Clipboard()->text(), u"keep"_s);
    QCOMPARE(memo_->Text(), u"abc\ndef"_s);
    // With nothing selected, Delete must not remove the character after the caret.
    memo_->DeleteSelection();
    QCOMPARE(memo_->Text(), u"abc\ndef"_s);
    QCOMPARE(memo_->SelStart(), caret);
    // None of the three commands recorded a step, so Undo has nothing to take back.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"abc\ndef"_s);
}

void TestMemo::deleteSelectionLeavesClipboard() {
    SetText(u"hello world"_s);
    // Start 5 and length 6 cover " world".
    Select(5, 6);
    Clipboard()->setText(u"keep"_s);
    memo_->DeleteSelection();
    QCOMPARE(memo_->Text(), u"hello"_s);
    QCOMPARE(Clipboard()->text(), u"keep"_s);
}

// ---- Keys ----

void TestMemo::tabInsertsNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    // Qt delivers Shift+Tab as Key_Backtab with Shift held, so the row sends it that way.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
}

void TestMemo::tabInsertsNothing() {
    QFETCH(int, key);
    QFETCH(int, modifiers);

    SetText(u"ab"_s);
    memo_->SetSelStart(1);
    // Text, caret and focus must all stay the same: the key neither inserts a tab nor moves focus
    // out of the area.
    QTest::keyClick(memo_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(memo_->Text(), u"ab"_s);
    QCOMPARE(memo_->SelStart(), 1);
    QVERIFY(memo_->hasFocus());
}

void TestMemo::removedKeysDoNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << ctrl;
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift);
    QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl;
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl;
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << ctrl;
    QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << (ctrl | shift);
    QTest::newRow("Ctrl+T") << int(Qt::Key_T) << ctrl;
    QTest::newRow("Ctrl+Shift+T") << int(Qt::Key_T) << (ctrl | shift);
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << ctrl;
    QTest::newRow("Ctrl+Shift+U") << int(Qt::Key_U) << (ctrl | shift);
    QTest::newRow("Ctrl+Plus") << int(Qt::Key_Plus) << ctrl;
    QTest::newRow("Ctrl+Minus") << int(Qt::Key_Minus) << ctrl;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl;
    QTest::newRow("Ctrl+Shift+Backspace") << int(Qt::Key_Backspace) << (ctrl | shift);
    QTest::newRow("Ctrl+Shift+Delete") << int(Qt::Key_Delete) << (ctrl | shift);
    QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << shift;
    QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << shift;
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << ctrl;
    QTest::newRow("Ctrl+Down") << int(Qt::Key_Down) << ctrl;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

// Keys the engine would act on but a plain text area does not: with the window's shortcuts
// absent here, nothing may happen to the text, the selection, the history or the clipboard.
void TestMemo::removedKeysDoNothing() {
    QFETCH(int, key);
    QFETCH(int, modifiers);

    SetText(u"hello world\nsecond line"_s);
    // Caret 11 is the end of "hello world", before the line break.
    memo_->SetSelStart(11);
    // Gives the history exactly one step, so a key that undid it would change the text.
    QTest::keyClicks(memo_, u"!"_s);  // one step in the history
    // A selection, so a key that cut or deleted would change the text.
    Select(6, 5);
    // A known clipboard text, so a key that copied or pasted would show on the clipboard or in the
    // text.
    Clipboard()->setText(u"clip"_s);
    QTest::keyClick(memo_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(memo_->Text(), u"hello world!\nsecond line"_s);
    QCOMPARE(memo_->SelStart(), 6);
    QCOMPARE(memo_->SelLength(), 5);
    QCOMPARE(Clipboard()->text(), u"clip"_s);
    // Insert would have switched to overtype; typing must still insert.
    memo_->SetSelStart(0);
    QTest::keyClicks(memo_, u"Q"_s);
    QCOMPARE(memo_->Text(), u"Qhello world!\nsecond line"_s);
    // Two Undos take back "Q" and then "!". If the key had added a step of its own, the text after
    // them would not be the original.
    memo_->UnDo();
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"hello world\nsecond line"_s);
}

void TestMemo::shortcutOverride_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("claimed");

    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    // The menu's keys stay with the window.
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << u"\x1a"_s << false;
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << u"\x18"_s << false;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << u"\x03"_s << false;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << u"\x16"_s << false;
    QTest::newRow("Ctrl+Delete") << int(Qt::Key_Delete) << ctrl << u""_s << false;
    QTest::newRow("Ctrl+Shift+Z") << int(Qt::Key_Z) << (ctrl | shift) << u"\x1a"_s << false;
    // Ctrl+Z again, with letter text instead of a control character. The area must leave it to the
    // window either way, so the decision does not rest on the event's text.
    QTest::newRow("Ctrl+Z, letter text") << int(Qt::Key_Z) << ctrl << u"z"_s << false;
    // Alt+letter opens the window's menus and must never be claimed.
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << u"f"_s << false;
    // What the area acts on itself.
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << u"a"_s << true;
    QTest::newRow("Shift+letter") << int(Qt::Key_A) << shift << u"A"_s << true;
    // Ctrl+A is kept: the area selects everything itself (see keptKeys).
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << u"\x01"_s << true;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << u""_s << true;
    QTest::newRow("Ctrl+Shift+End") << int(Qt::Key_End) << (ctrl | shift) << u""_s << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << int(Qt::NoModifier) << u"\x7f"_s << true;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier) << u"\b"_s << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << u"\r"_s << true;
}

// Qt asks the focused widget before it runs a window shortcut: the area claims the keys it acts
// on (its reduced key map) and leaves every other one, the menu bar's Alt+letter among them, to
// the window.
void TestMemo::shortcutOverride() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, claimed);

    // The event is built and sent directly instead of clicked, so the area's answer can be read
    // from isAccepted afterwards.
    QKeyEvent event(QEvent::ShortcutOverride, key, Qt::KeyboardModifiers(modifiers), text);
    event.ignore();  // as Qt's shortcut map sends it
    QApplication::sendEvent(memo_, &event);
    // Accepted means the area keeps the key and the window's shortcut does not run; ignored means
    // the window's shortcut gets it.
    QCOMPARE(event.isAccepted(), claimed);
}

void TestMemo::keptKeys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    // Positions in "ab cd\nef": a 0, b 1, blank 2, c 3, d 4, LF 5, e 6, f 7, end 8.
    const QString t = u"ab cd\nef"_s;
    const int none = int(Qt::NoModifier);
    const int ctrl = int(Qt::ControlModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("Left") << t << 1 << int(Qt::Key_Left) << none << t << 0 << 0;
    QTest::newRow("Right") << t << 1 << int(Qt::Key_Right) << none << t << 2 << 0;
    QTest::newRow("Shift+Right") << t << 1 << int(Qt::Key_Right) << shift << t << 1 << 1;
    QTest::newRow("Shift+Left") << t << 1 << int(Qt::Key_Left) << shift << t << 0 << 1;
    // Down from column 1 of the first line lands on column 1 of the second line, which is 6 + 1 =
    // 7.
    QTest::newRow("Down") << t << 1 << int(Qt::Key_Down) << none << t << 7 << 0;
    QTest::newRow("Up") << t << 7 << int(Qt::Key_Up) << none << t << 1 << 0;
    // Shift+Down selects from 1 to 7, a length of 6.
    QTest::newRow("Shift+Down") << t << 1 << int(Qt::Key_Down) << shift << t << 1 << 6;
    // Ctrl+Right from 0 stops at 3, the start of "cd", past the blank.
    QTest::newRow("Ctrl+Right") << t << 0 << int(Qt::Key_Right) << ctrl << t << 3 << 0;
    QTest::newRow("Ctrl+Left") << t << 4 << int(Qt::Key_Left) << ctrl << t << 3 << 0;
    QTest::newRow("Ctrl+Shift+Right")
        << t << 0 << int(Qt::Key_Right) << (ctrl | shift) << t << 0 << 3;
    QTest::newRow("Home") << t << 7 << int(Qt::Key_Home) << none << t << 6 << 0;
    // Home goes to the very start of the line (0), not to the first non-blank (2).
    QTest::newRow("Home past leading blanks")
        << u"  ab"_s << 3 << int(Qt::Key_Home) << none << u"  ab"_s << 0 << 0;
    QTest::newRow("End") << t << 1 << int(Qt::Key_End) << none << t << 5 << 0;
    QTest::newRow("Shift+Home") << t << 4 << int(Qt::Key_Home) << shift << t << 0 << 4;
    QTest::newRow("Shift+End") << t << 1 << int(Qt::Key_End) << shift << t << 1 << 4;
    QTest::newRow("Ctrl+Home") << t << 7 << int(Qt::Key_Home) << ctrl << t << 0 << 0;
    QTest::newRow("Ctrl+End") << t << 1 << int(Qt::Key_End) << ctrl << t << 8 << 0;
    // From 6, Ctrl+Shift+End selects to the end, 8, giving a length of 2.
    QTest::newRow("Ctrl+Shift+End") << t << 6 << int(Qt::Key_End) << (ctrl | shift) << t << 6 << 2;
    QTest::newRow("Ctrl+Shift+Home")
        << t << 2 << int(Qt::Key_Home) << (ctrl | shift) << t << 0 << 2;
    // A page is more than the text: the caret goes to its end or start.
    QTest::newRow("PageDown") << t << 1 << int(Qt::Key_PageDown) << none << t << 8 << 0;
    // From 7, Shift+PageUp selects back to 0; SelStart reports the smaller end, 0, and the length
    // is 7.
    QTest::newRow("Shift+PageUp") << t << 7 << int(Qt::Key_PageUp) << shift << t << 0 << 7;
    QTest::newRow("Ctrl+A") << t << 1 << int(Qt::Key_A) << ctrl << t << 0 << 8;
    QTest::newRow("Backspace") << t << 1 << int(Qt::Key_Backspace) << none << u"b cd\nef"_s << 0
                               << 0;
    QTest::newRow("Backspace joins lines")
        << t << 6 << int(Qt::Key_Backspace) << none << u"ab cdef"_s << 5 << 0;
    QTest::newRow("Delete") << t << 1 << int(Qt::Key_Delete) << none << u"a cd\nef"_s << 1 << 0;
    // Return inserts LF alone, not CR LF, so the caret lands at 3.
    QTest::newRow("Return") << t << 2 << int(Qt::Key_Return) << none << u"ab\n cd\nef"_s << 3 << 0;
    QTest::newRow("Shift+Return") << t << 2 << int(Qt::Key_Return) << shift << u"ab\n cd\nef"_s << 3
                                  << 0;
    QTest::newRow("keypad Enter") << t << 2 << int(Qt::Key_Enter) << int(Qt::KeypadModifier)
                                  << u"ab\n cd\nef"_s << 3 << 0;
    const QString s = u"a😀b"_s;
    // Right and Left cross the surrogate pair in one step, from 1 to 3 and back, never stopping
    // between its two units.
    QTest::newRow("Right over a pair") << s << 1 << int(Qt::Key_Right) << none << s << 3 << 0;
    QTest::newRow("Left over a pair") << s << 3 << int(Qt::Key_Left) << none << s << 1 << 0;
    QTest::newRow("Shift+Right over a pair")
        << s << 1 << int(Qt::Key_Right) << shift << s << 1 << 2;
    // Backspace at 3 and Delete at 1 each remove both units of the pair.
    QTest::newRow("Backspace of a pair")
        << s << 3 << int(Qt::Key_Backspace) << none << u"ab"_s << 1 << 0;
    QTest::newRow("Delete of a pair") << s << 1 << int(Qt::Key_Delete) << none << u"ab"_s << 1 << 0;
}

// The caret moves, selection, Backspace, Delete, Return and Ctrl+A that the area keeps.
void TestMemo::keptKeys() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, length);

    SetText(text);
    memo_->SetSelStart(caret);
    QTest::keyClick(memo_, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(memo_->Text(), expected);
    QCOMPARE(memo_->SelStart(), start);
    QCOMPARE(memo_->SelLength(), length);
}

void TestMemo::typedTextOutsideBmp() {
    SetText(u"ab"_s);
    memo_->SetSelStart(1);
    // Sends a key event with text only and no key code, as text can arrive from a keyboard layout.
    // The pair must be inserted whole, leaving the caret after it at 3.
    QTest::sendKeyEvent(QTest::Click, memo_, Qt::Key_unknown, u"😀"_s, Qt::NoModifier);
    QCOMPARE(memo_->Text(), u"a😀b"_s);
    QCOMPARE(memo_->SelStart(), 3);
    // The inserted pair is a single step.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"ab"_s);
    QCOMPARE(memo_->SelStart(), 1);
}

// ---- Positions ----

void TestMemo::selection_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");

    // Text "a😀b\nc日\n\nxyz": a 0, the pair 1-2, b 3, LF 4, c 5, 日 6, LF 7, LF 8, xyz 9-11.
    QTest::newRow("first character") << 0 << 1 << 0 << 1;
    QTest::newRow("the pair") << 1 << 2 << 1 << 2;
    QTest::newRow("across a line break") << 3 << 3 << 3 << 3;
    QTest::newRow("second line") << 5 << 2 << 5 << 2;
    // Start 7 and length 2 cover the LF that ends the second line and the LF of the empty line.
    QTest::newRow("empty line") << 7 << 2 << 7 << 2;
    QTest::newRow("last line") << 9 << 3 << 9 << 3;
    // Position 4 is the end of the first line, before its LF; it must not move to the start of the
    // next line.
    QTest::newRow("end of a line stays on it") << 4 << 0 << 4 << 0;
    // A negative start is raised to 0.
    QTest::newRow("below 0") << -5 << 1 << 0 << 1;
    // A start past the end is lowered to 12, the text's length.
    QTest::newRow("beyond the end") << 50 << 0 << 12 << 0;
    // 10 + 9 runs past the end at 12, so the length is cut to 2.
    QTest::newRow("length beyond the end") << 10 << 9 << 10 << 2;
    // A start between the pair's two units moves back to before the pair, 1.
    QTest::newRow("inside the pair stands before it") << 2 << 0 << 1 << 0;
    QTest::newRow("length 0 collapses") << 6 << 0 << 6 << 0;
    QTest::newRow("everything") << 0 << 12 << 0 << 12;
}

// SetSelStart/SetSelLength and SelStart/SelLength in UTF-16 units; what is selected is read
// back through Copy, which takes the engine's own bytes.
void TestMemo::selection() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, selStart);
    QFETCH(int, selLength);

    // Twelve units long: the pair counts as two and 日 as one.
    const QString text = u"a😀b\nc日\n\nxyz"_s;
    SetText(text);
    QCOMPARE(memo_->TextLength(), 12);
    Select(start, length);
    QCOMPARE(memo_->SelStart(), selStart);
    QCOMPARE(memo_->SelLength(), selLength);
    // A placeholder that Copy replaces only when something is selected.
    Clipboard()->setText(u"none"_s);
    memo_->CopyToClipboard();
    // The expected copy is taken from the QString in units, so it also checks that the engine's
    // selected bytes match those units.
    QCOMPARE(Clipboard()->text(), selLength ? text.mid(selStart, selLength) : u"none"_s);
}

void TestMemo::selStartIsTheSmallerEnd() {
    // Positions: a 0, pair 1-2, b 3, LF 4, c 5, 日 6, end 7.
    SetText(u"a😀b\nc日"_s);
    memo_->SetSelStart(6);
    // Three Shift+Left presses from 6 move the caret to 5, 4 and then 3, keeping the anchor at 6.
    QTest::keyClick(memo_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(memo_, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(memo_, Qt::Key_Left, Qt::ShiftModifier);
    // The caret is at the smaller end, yet SelStart reports 3 and the length is 3.
    QCOMPARE(memo_->SelStart(), 3);
    QCOMPARE(memo_->SelLength(), 3);
    // The caret is at the start of this selection, not its end.
    QVERIFY(!CaretAtSelectionEnd());
    // Collapses the selection at SelStart, 3, rather than at the anchor.
    memo_->SetSelLength(0);
    QCOMPARE(memo_->SelStart(), 3);
    QCOMPARE(memo_->SelLength(), 0);
}

void TestMemo::textLength_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << u""_s;
    QTest::newRow("one letter") << u"a"_s;
    QTest::newRow("ends in LF") << u"a\n"_s;
    QTest::newRow("breaks only") << u"\n\n"_s;
    // The pair comes last, so the length must count both of its units even at the very end of the
    // text.
    QTest::newRow("non-BMP last") << u"x\n😀"_s;
    QTest::newRow("mixed") << u"日本\n😀x\n\nabc😀😀"_s;
}

// The length from the line index, before and after edits that add and remove lines.
void TestMemo::textLength() {
    QFETCH(QString, text);

    SetText(text);
    QCOMPARE(memo_->TextLength(), text.size());
    // Puts the caret at the end, where the paste then adds a new line after the last one.
    memo_->SetSelStart(int(text.size()));
    // Five units: the pair (2), LF, "z" and LF. The paste adds two line breaks, which the length
    // must follow.
    Clipboard()->setText(u"😀\nz\n"_s);
    memo_->PasteFromClipboard();
    QCOMPARE(memo_->TextLength(), text.size() + 5);
    QCOMPARE(memo_->Text(), text + u"😀\nz\n"_s);
    // Undo removes those lines again, and the length must go back to the original.
    memo_->UnDo();
    QCOMPARE(memo_->TextLength(), text.size());
}

// ---- Lines ----

void TestMemo::loadFromFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");

    // The UTF-8 mark is dropped and CR LF becomes LF.
    QTest::newRow("CR LF with mark") << kUtf8Bom + "a\r\nb" << u"a\nb"_s << 2;
    // A final CR LF leaves an empty last line, so there are 2 lines.
    QTest::newRow("ends in CR LF") << QByteArray("a\r\n") << u"a\n"_s << 2;
    // A lone CR also becomes LF.
    QTest::newRow("lone CR") << QByteArray("a\rb") << u"a\nb"_s << 2;
    QTest::newRow("UTF-16 LE") << kUtf16LeBom + Utf16Bytes(u"a\r\nb", false) << u"a\nb"_s << 2;
    QTest::newRow("UTF-16 BE") << kUtf16BeBom + Utf16Bytes(u"a\n", true) << u"a\n"_s << 2;
    // A single non-BMP character read from UTF-16 is one line of two units.
    QTest::newRow("UTF-16 pair") << kUtf16LeBom + Utf16Bytes(u"😀", false) << u"😀"_s << 1;
    QTest::newRow("Japanese UTF-8") << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC") << u"日本"_s << 1;
    // An empty file gives no lines at all.
    QTest::newRow("empty") << QByteArray() << u""_s << 0;
}

void TestMemo::loadFromFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, count);

    const QString path = Path(u"load.txt"_s);
    WriteFileBytes(path, bytes);
    // Old text first, so the load has to replace it rather than fill an empty area.
    SetText(u"old text"_s);
    memo_->Lines()->LoadFromFile(path);
    QCOMPARE(memo_->Text(), text);
    QCOMPARE(memo_->Lines()->Text(), text);
    QCOMPARE(memo_->Lines()->Count(), count);
    // TextLength has to match the loaded text in UTF-16 units, e.g. 2 for the lone pair.
    QCOMPARE(memo_->TextLength(), text.size());
}

void TestMemo::loadEmptiesHistory() {
    const QString path = Path(u"history.txt"_s);
    WriteFileBytes(path, "loaded");
    // Leaves a typing step in the history before the load.
    QTest::keyClicks(memo_, u"typed"_s);
    memo_->Lines()->LoadFromFile(path);
    // The typing step is gone, so Undo cannot bring "typed" back.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u"loaded"_s);
}

// Rows: the name to load, and the bytes written there first (none: nothing written).
void TestMemo::loadFailureKeepsText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing") << u"missing.txt"_s << QByteArray();
    QTest::newRow("a folder") << u"folder"_s << QByteArray();
    // "plain" is a regular file made in the test, so a path through it cannot be opened.
    QTest::newRow("through a regular file") << u"plain/inner.txt"_s << QByteArray();
    // Bytes that are not well-formed UTF-8, as the row's name says.
    QTest::newRow("not UTF-8") << u"load.txt"_s << QByteArray("a\xC3(");
    // The explicit size keeps the NUL and the bytes after it; without it the array would stop at
    // the NUL.
    QTest::newRow("NUL") << u"load.txt"_s << QByteArray("a\0b\n", 4);
    QTest::newRow("NUL in UTF-16") << u"load.txt"_s << kUtf16LeBom + Utf16Bytes(u"\0"_s, false);
}

void TestMemo::loadFailureKeepsText() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    // Made for every row so that the "folder" and "plain" rows have their targets; mkpath also
    // succeeds when the folder already exists.
    QVERIFY(QDir(dir_.path()).mkpath(u"folder"_s));
    WriteFileBytes(Path(u"plain"_s), {});
    // Rows with nothing to write have a null array; the other rows' arrays, even the one built
    // from marks, are not null.
    if (!bytes.isNull())
        WriteFileBytes(Path(name), bytes);
    SetText(u"keep\nme"_s);
    // A typing step, then a selection, so the failed load can be checked against the text, the
    // selection and the history at once.
    memo_->SetSelStart(4);
    QTest::keyClicks(memo_, u"!"_s);
    Select(1, 3);
    // Every row must fail with EFOpenError, whether the file is missing, cannot be opened or has
    // content the area refuses.
    QVERIFY_THROWS_EXCEPTION(EFOpenError, memo_->Lines()->LoadFromFile(Path(name)));
    QCOMPARE(memo_->Text(), u"keep!\nme"_s);
    QCOMPARE(memo_->SelStart(), 1);
    QCOMPARE(memo_->SelLength(), 3);
    memo_->UnDo();  // the history is kept as well
    QCOMPARE(memo_->Text(), u"keep\nme"_s);
}

void TestMemo::saveToFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("bytes");

    // Even an empty text is saved with the UTF-8 mark.
    QTest::newRow("empty") << u""_s << u""_s << kUtf8Bom;
    QTest::newRow("two lines") << u"a\nb"_s << u""_s << kUtf8Bom + "a\nb";
    QTest::newRow("ends in LF") << u"a\n"_s << u""_s << kUtf8Bom + "a\n";
    QTest::newRow("Japanese and a pair")
        << u"日😀"_s << u""_s << kUtf8Bom + "\xE6\x97\xA5\xF0\x9F\x98\x80";
    QTest::newRow("after typing at the start") << u"cd"_s << u"ab"_s << kUtf8Bom + "abcd";
    // keyClicks sends "\r" as the Return key, and the saved line break is LF alone.
    QTest::newRow("typed line break") << u"x"_s << u"\r"_s << kUtf8Bom + "\nx";
}

// The mark, then the engine's own bytes, also after edits have moved its buffer's gap.
void TestMemo::saveToFile() {
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QByteArray, bytes);

    SetText(text);
    memo_->SetSelStart(0);
    // Typing at 0 moves the engine's gap to the front, so the save must not write the buffer in
    // its raw storage order.
    QTest::keyClicks(memo_, typed);
    const QString path = Path(u"saved.txt"_s);
    memo_->Lines()->SaveToFile(path, TEncoding::GetUTF8());
    QCOMPARE(ReadFileBytes(path), bytes);
    // The area's text matches the saved bytes minus the mark.
    QCOMPARE(memo_->Text(), QString::fromUtf8(bytes.mid(kUtf8Bom.size())));
}

void TestMemo::saveFailureKeepsText() {
    // Trying to create a file inside a regular file cannot succeed.
    WriteFileBytes(Path(u"regular"_s), {});
    SetText(u"text"_s);
    // Fails with EFCreateError, and the text stays as it was.
    QVERIFY_THROWS_EXCEPTION(
        EFCreateError, memo_->Lines()->SaveToFile(Path(u"regular/x.txt"_s), TEncoding::GetUTF8()));
    QCOMPARE(memo_->Text(), u"text"_s);
}

void TestMemo::clearThenUndo() {
    // Typing leaves a step in the history before Clear.
    QTest::keyClicks(memo_, u"abc"_s);
    memo_->Lines()->Clear();
    QCOMPARE(memo_->Text(), u""_s);
    QCOMPARE(memo_->Lines()->Count(), 0);
    QCOMPARE(memo_->TextLength(), 0);
    QCOMPARE(memo_->SelStart(), 0);
    // Clear leaves nothing to undo: the typing is not brought back.
    memo_->UnDo();
    QCOMPARE(memo_->Text(), u""_s);
    QCOMPARE(memo_->SelStart(), 0);
}

void TestMemo::count_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << u""_s << 0;
    QTest::newRow("one line") << u"a"_s << 1;
    // "a\n" has an empty last line, so 2; "\n\n" has three empty lines.
    QTest::newRow("an empty last line") << u"a\n"_s << 2;
    QTest::newRow("three empty lines") << u"\n\n"_s << 3;
    QTest::newRow("two lines") << u"a\nb"_s << 2;
}

void TestMemo::count() {
    QFETCH(QString, text);
    QFETCH(int, count);
    SetText(text);
    QCOMPARE(memo_->Lines()->Count(), count);
    // Lines() gives back exactly the text that was set, adding no final line break.
    QCOMPARE(memo_->Lines()->Text(), text);
}

// ---- Drawing ----

void TestMemo::BringText(TextSource source) {
    // The second line is Japanese, so drawing has non-ASCII characters to lay out.
    const QString text = u"first line\n二行目のテキスト\nthird"_s;
    switch (source) {
        case TextSource::AsMade:
            return;
        case TextSource::Set:
            SetText(text);
            return;
        case TextSource::Typed:
            SetText(text);
            // 14 is "first line\n" (11 units) plus three characters, so the typing lands inside
            // the second line.
            memo_->SetSelStart(14);
            QTest::keyClicks(memo_, u"abc"_s);
            return;
        case TextSource::Undone:
            SetText(text);
            // Types into the first line and takes it back, so the text is drawn after an Undo.
            memo_->SetSelStart(3);
            QTest::keyClicks(memo_, u"xyz"_s);
            memo_->UnDo();
            return;
        case TextSource::Loaded:
            WriteFileBytes(Path(u"loaded.txt"_s), text.toUtf8());
            memo_->Lines()->LoadFromFile(Path(u"loaded.txt"_s));
            return;
        case TextSource::Cleared:
            SetText(text);
            // Clears text that was set first, so the area is given a new, empty document.
            memo_->Lines()->Clear();
            return;
    }
}

void TestMemo::paintAsksNoStyling_data() {
    QTest::addColumn<TextSource>("source");
    QTest::newRow("set") << TextSource::Set;
    QTest::newRow("typed inside a line") << TextSource::Typed;
    QTest::newRow("undone") << TextSource::Undone;
    QTest::newRow("loaded") << TextSource::Loaded;
}

// Nothing colours the text: once a paint has seen it, later paints must not ask for styling,
// or each of them (a caret blink among them) has the engine check the caret line's layout
// against the text again, character by character.
void TestMemo::paintAsksNoStyling() {
    QFETCH(TextSource, source);

    BringText(source);
    // The first repaint draws the text as it came.
    memo_->viewport()->repaint();
    // The styled end has reached the document's length, so no text remains waiting for styling.
    QCOMPARE(Send(QsciScintillaBase::SCI_GETENDSTYLED), Send(QsciScintillaBase::SCI_GETLENGTH));
    // Watching starts only after that first repaint, so only later requests are counted.
    QSignalSpy styleRequests(memo_, &QsciScintillaBase::SCN_STYLENEEDED);
    // Two more repaints, as a caret blink would cause; neither may ask for styling.
    memo_->viewport()->repaint();
    memo_->viewport()->repaint();
    QCOMPARE(styleRequests.count(), 0);
}

void TestMemo::byteMarksDropped_data() {
    QTest::addColumn<TextSource>("source");
    QTest::newRow("as made") << TextSource::AsMade;
    QTest::newRow("set") << TextSource::Set;
    QTest::newRow("loaded") << TextSource::Loaded;
    QTest::newRow("cleared") << TextSource::Cleared;
}

// The engine's marks for bytes outside well-formed UTF-8 are gone with every document the area
// is given (each of them costs a table look-up per non-ASCII character drawn); control
// characters keep theirs.
void TestMemo::byteMarksDropped() {
    QFETCH(TextSource, source);

    BringText(source);
    // A lone byte from 0x80 to 0xFF is never well-formed UTF-8; an empty representation means the
    // engine draws no mark for it.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        QCOMPARE(RepresentationOf(QByteArray(1, char(byte))), QByteArray());
    // The control characters keep their named marks, as the three checks show.
    QCOMPARE(RepresentationOf("\x01"), QByteArray("SOH"));
    QCOMPARE(RepresentationOf("\xC2\x85"), QByteArray("NEL"));
    QCOMPARE(RepresentationOf("\xE2\x80\xA8"), QByteArray("LS"));
}

// ---- Mouse, context menu, input methods ----

// Ctrl (and Alt) at the press would start the engine's rectangular selection.
void TestMemo::ctrlDragSelectsStream() {
    SetText(u"abcdef\nabcdef\nabcdef"_s);
    // Maps an engine position to a viewport point. The extra 2 pixels move the point below the
    // line's top edge so that it falls on that line.
    const auto pointOf = [this](long position) {
        return QPoint(
            int(memo_->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)),
            int(memo_->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) +
                2);
    };
    QWidget* viewport = memo_->viewport();
    // Position 1 is "b" on the first line; 17 is 14 + 3, the "d" on the third line, since each
    // "abcdef\n" is 7 bytes.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::ControlModifier, pointOf(1));
    QTest::mouseMove(viewport, pointOf(17));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::ControlModifier, pointOf(17));
    // Even with Ctrl held, the result must be one plain selection from 1 to 17, a length of 16.
    QCOMPARE(memo_->SendScintilla(QsciScintillaBase::SCI_SELECTIONISRECTANGLE), 0L);
    QCOMPARE(memo_->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONS), 1L);
    QCOMPARE(memo_->SelStart(), 1);
    QCOMPARE(memo_->SelLength(), 16);
}

// The engine's own menu would offer redo and edits past the window's handlers.
void TestMemo::noContextMenu() {
    bool popupShown = false;
    QTimer closer;
    // Closes any popup it finds and notes that one appeared. If a menu opened and ran its own
    // event loop, the timer would still fire inside it, so the test ends either way.
    connect(&closer, &QTimer::timeout, this, [&popupShown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popupShown = true;
            popup->close();
        }
    });
    // Fires every 20 ms, about three times during the wait below.
    closer.start(20);
    const QPoint at(5, 5);
    // The event is sent straight to the viewport, where the engine would handle it.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, memo_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(memo_->viewport(), &event);
    QTest::qWait(60);
    // No popup was seen and none is left open.
    QVERIFY(!popupShown);
    QVERIFY(!QApplication::activePopupWidget());
}

void TestMemo::inputMethodSeesCaretLine() {
    SetText(u"first\nsecond 😀 line\nthird"_s);
    Select(13, 3);  // the pair and the blank after it; the caret at index 16, "line"
    const QWidget* widget = memo_;
    // The input method is given only the caret's line, not the whole text.
    QCOMPARE(widget->inputMethodQuery(Qt::ImSurroundingText).toString(), u"second 😀 line"_s);
    // The second line starts at index 6 ("first\n"), so caret 16 is 10 within the line.
    QCOMPARE(widget->inputMethodQuery(Qt::ImCursorPosition).toInt(), 10);
    // The anchor at 13 becomes 13 - 6 = 7 within the line.
    QCOMPARE(widget->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 7);
}

QTEST_MAIN(TestMemo)
#include "tst_memo.moc"
