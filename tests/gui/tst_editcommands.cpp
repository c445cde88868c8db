// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu's handlers, through the menu and through their shortcuts.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <utility>

#include "formharness.h"

namespace {
QClipboard* Clipboard() {
    return QGuiApplication::clipboard();
}

// Sets the start before the length; the tests read both back to confirm the memo kept them.
void Select(TMemo* memo, int start, int length) {
    memo->SetSelStart(start);
    memo->SetSelLength(length);
}

// Records the key presses, other than modifier keys, that reach a widget itself.
class KeyPressSpy : public QObject {
  public:
    // The filter sits on the widget itself, so it records only presses delivered to it, not those
    // a window shortcut takes first.
    explicit KeyPressSpy(QWidget* widget) { widget->installEventFilter(this); }
    QList<QKeyCombination> presses;

  protected:
    // Returns false for every event, so the widget still handles each press; bare modifier presses
    // are left out so that each combination is recorded once.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
            key != Qt::Key_Meta) {
            presses.append(press->keyCombination());
        }
        return false;
    }
};
}  // namespace

class tst_EditCommands : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void pasteLeavesTheCaretAfterThePastedText_data();
    void pasteLeavesTheCaretAfterThePastedText();
    void pasteWithoutClipboardTextCollapsesTheSelection();
    void shortcutsRunTheirItemOnce_data();
    void shortcutsRunTheirItemOnce();
    void separatorShortcutIsConsumed();
    void deleteNeverRemovesTheCharacterAfterTheCaret();

  private:
    std::unique_ptr<EditorHarness> editor_;
};

void tst_EditCommands::init() {
    editor_ = std::make_unique<EditorHarness>();
    editor_->Start();
    // The window is activated and the memo focused so that key clicks and shortcuts reach the text
    // area as they would for a user.
    Form1->activateWindow();
    editor_->memo()->setFocus();
}

void tst_EditCommands::cleanup() {
    editor_.reset();
}

void tst_EditCommands::pasteLeavesTheCaretAfterThePastedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");
    // Carets count UTF-16 units: "hello big world" puts it after " big" at 5 + 4 = 9, and "hello
    // there" gives 6 + 5 = 11.
    QTest::newRow("empty text") << QString() << 0 << 0 << QStringLiteral("abc")
                                << QStringLiteral("abc") << 3;
    QTest::newRow("inside") << QStringLiteral("hello world") << 5 << 0 << QStringLiteral(" big")
                            << QStringLiteral("hello big world") << 9;
    QTest::newRow("longer over selection")
        << QStringLiteral("hello world") << 6 << 5 << QStringLiteral("there")
        << QStringLiteral("hello there") << 11;
    QTest::newRow("shorter over selection")
        << QStringLiteral("hello world") << 6 << 5 << QStringLiteral("X")
        << QStringLiteral("hello X") << 7;
    QTest::newRow("over everything")
        << QStringLiteral("abc") << 0 << 3 << QStringLiteral("x") << QStringLiteral("x") << 1;
    // Selecting 3 units from 2 covers "e\nt"; "-" replaces them, giving "on-wo" with the caret at
    // 2 + 1 = 3.
    QTest::newRow("over a line break") << QStringLiteral("one\ntwo") << 2 << 3
                                       << QStringLiteral("-") << QStringLiteral("on-wo") << 3;
    // "\r\n" becomes a single "\n", so the pasted "a\nb" is 3 units long and the caret ends at 3.
    QTest::newRow("CR LF becomes one break")
        << QString() << 0 << 0 << QStringLiteral("a\r\nb") << QStringLiteral("a\nb") << 3;
    // A lone "\r" also becomes "\n": pasting "1\r2" at 1 gives "x1\n2y" and a caret at 1 + 3 = 4.
    QTest::newRow("lone CR") << QStringLiteral("xy") << 1 << 0 << QStringLiteral("1\r2")
                             << QStringLiteral("x1\n2y") << 4;
    QTest::newRow("lone CRs, one at the end")
        << QString() << 0 << 0 << QStringLiteral("a\rb\r") << QStringLiteral("a\nb\n") << 4;
    // "\n\r" is two breaks, not one pair, so the caret goes from 1 to 1 + 2 = 3.
    QTest::newRow("LF CR is two breaks")
        << QStringLiteral("x") << 1 << 0 << QStringLiteral("\n\r") << QStringLiteral("x\n\n") << 3;
    // The emoji is two UTF-16 units, so the caret lands at 1 + 2 = 3.
    QTest::newRow("outside the BMP")
        << QStringLiteral("ab") << 1 << 0 << QStringLiteral("\U0001F600")
        << QStringLiteral("a\U0001F600b") << 3;
    // end(3) + \n(1) + emoji(2) + \n(1) + 日(1) + emoji(2) = 10.
    QTest::newRow("lines after the caret")
        << QStringLiteral("end") << 3 << 0 << QStringLiteral("\n\U0001F600\n日\U0001F600")
        << QStringLiteral("end\n\U0001F600\n日\U0001F600") << 10;
    // Position 6 falls after the emoji on the second line (日本\n = 3, 語 = 1, emoji = 2); inserting
    // "ab" gives 8.
    QTest::newRow("on a later line")
        << QStringLiteral("日本\n語\U0001F600\nx") << 6 << 0 << QStringLiteral("ab")
        << QStringLiteral("日本\n語\U0001F600ab\nx") << 8;
}

void tst_EditCommands::pasteLeavesTheCaretAfterThePastedText() {
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    QFETCH(int, caret);
    TMemo* memo = editor_->memo();
    // The text is loaded as UTF-8, and the selection is read back before pasting so that a
    // selection the memo clamped fails here and not later.
    memo->SetUtf8Text(text.toUtf8());
    Select(memo, selStart, selLength);
    QCOMPARE(memo->SelStart(), selStart);
    QCOMPARE(memo->SelLength(), selLength);
    Clipboard()->setText(clipboard);
    // MenuItem11 runs the Paste handler directly, not through its shortcut.
    Form1->MenuItem11->trigger();
    QCOMPARE(memo->Text(), result);
    // TextLength must match the QString's length, so it counts UTF-16 units, as the emoji rows
    // show.
    QCOMPARE(memo->TextLength(), result.size());
    QCOMPARE(memo->SelStart(), caret);
    QCOMPARE(memo->SelLength(), 0);
    // Pasting leaves the clipboard as it was.
    QCOMPARE(Clipboard()->text(), clipboard);
    if (selLength > 0) {  // one Undo takes back the insertion and the removal together
        Form1->MenuItem7->trigger();
        QCOMPARE(memo->Text(), text);
    }
}

void tst_EditCommands::pasteWithoutClipboardTextCollapsesTheSelection() {
    TMemo* memo = editor_->memo();
    memo->SetUtf8Text("hello world");
    Select(memo, 6, 5);
    // With no text on the clipboard, the selected text is kept and only the selection collapses to
    // its start, 6.
    Clipboard()->clear();
    Form1->MenuItem11->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("hello world"));
    QCOMPARE(memo->SelStart(), 6);
    QCOMPARE(memo->SelLength(), 0);
}

void tst_EditCommands::shortcutsRunTheirItemOnce_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("openMenu");  // index in the menu bar; -1: no menu is open
    // "hello world" with "world" selected before each press; the text area keeps the focus
    // while a menu is open.
    for (const auto& [where, menu] :
         {std::pair{"", -1}, {", File menu open", 0}, {", Edit menu open", 1}}) {
        // Copy leaves the text alone and puts "world" on the clipboard, replacing "old".
        QTest::addRow("Ctrl+C copies%s", where)
            << int(Qt::Key_C) << QStringLiteral("old") << QStringLiteral("hello world")
            << QStringLiteral("world") << 6 << menu;
        QTest::addRow("Ctrl+X cuts%s", where)
            << int(Qt::Key_X) << QStringLiteral("old") << QStringLiteral("hello ")
            << QStringLiteral("world") << 6 << menu;
        // A paste that ran twice would put "there" in twice, so the text and the caret at 6 + 5 =
        // 11 both show a single run.
        QTest::addRow("Ctrl+V pastes once%s", where)
            << int(Qt::Key_V) << QStringLiteral("there") << QStringLiteral("hello there")
            << QStringLiteral("there") << 11 << menu;
        // Ctrl+Delete removes the selection without touching the clipboard, which keeps "old".
        QTest::addRow("Ctrl+Delete deletes the selection%s", where)
            << int(Qt::Key_Delete) << QStringLiteral("old") << QStringLiteral("hello ")
            << QStringLiteral("old") << 6 << menu;
    }
}

void tst_EditCommands::shortcutsRunTheirItemOnce() {
    QFETCH(int, key);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    QFETCH(int, caret);
    QFETCH(int, openMenu);
    TMemo* memo = editor_->memo();
    memo->SetUtf8Text("hello world");
    Select(memo, 6, 5);
    Clipboard()->setText(clipboardBefore);
    QWidget* target = memo;
    if (openMenu >= 0) {
        // Opened from the menu bar, as a click on its title or Alt+letter does.
        Form1->MainMenu1->setActiveAction(Form1->MainMenu1->actions().at(openMenu));
        // The popup appears only after events are processed, so the check retries until it does.
        QTRY_VERIFY(QApplication::activePopupWidget());
        target = QApplication::activePopupWidget();
    }
    // Sent to the popup when a menu is open, so the shortcut must still act on the memo, and act
    // only once.
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(memo->Text(), text);
    QCOMPARE(Clipboard()->text(), clipboard);
    QCOMPARE(memo->SelStart(), caret);
    // Focus stays on the memo after the shortcut, even when a menu was open.
    QCOMPARE(QApplication::focusWidget(), memo);

    // Ctrl+Z takes back exactly one step: the edit just made, not the typing before it.
    if (memo->Text() != QStringLiteral("hello world")) {
        // Copy leaves the text unchanged and so has no step to take back; this branch covers only
        // the edits.
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->Text(), QStringLiteral("hello world"));
    }
}

// The separator's Ctrl+Shift+Z is matched like any item's shortcut: the window consumes it and
// the text area never sees it. Ctrl+Y, no item's shortcut, reaches the area, which ignores it.
void tst_EditCommands::separatorShortcutIsConsumed() {
    TMemo* memo = editor_->memo();
    KeyPressSpy spy(memo);
    const QKeyCombination ctrlShiftZ(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    const QKeyCombination ctrlY(Qt::ControlModifier, Qt::Key_Y);
    QTest::keyClicks(memo, QStringLiteral("abc"));
    // Cleared after typing, so only the shortcut presses below are recorded.
    spy.presses.clear();
    QTest::keyClick(memo, ctrlShiftZ.key(), ctrlShiftZ.keyboardModifiers());
    QCOMPARE(memo->Text(), QStringLiteral("abc"));
    // One Ctrl+Z takes away all of "abc", so the typed characters form a single undo step.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QString());
    QTest::keyClick(memo, ctrlShiftZ.key(), ctrlShiftZ.keyboardModifiers());  // no redo
    QTest::keyClick(memo, ctrlY.key(), ctrlY.keyboardModifiers());
    QCOMPARE(memo->Text(), QString());
    // Only Ctrl+Y reached the memo; both Ctrl+Shift+Z presses were consumed before it.
    QCOMPARE(spy.presses, QList<QKeyCombination>{ctrlY});
}

void tst_EditCommands::deleteNeverRemovesTheCharacterAfterTheCaret() {
    TMemo* memo = editor_->memo();
    memo->SetUtf8Text("hello world");
    // A caret at 5 with nothing selected: none of the steps below may remove the blank after
    // "hello".
    memo->SetSelStart(5);
    Clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(memo, Qt::Key_Delete, Qt::ControlModifier);
    Form1->MenuItem12->trigger();
    Form1->MenuItem9->trigger();  // Cut with nothing selected
    Form1->MenuItem10->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("hello world"));
    QCOMPARE(memo->SelStart(), 5);
    // Neither Cut nor the other steps put anything on the clipboard, so "kept" is still there.
    QCOMPARE(Clipboard()->text(), QStringLiteral("kept"));
}

QTEST_MAIN(tst_EditCommands)
#include "tst_editcommands.moc"
