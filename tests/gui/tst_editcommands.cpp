// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit menu's handlers, through the menu and through their shortcuts.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "formharness.h"

namespace {
QClipboard* Clipboard() {
    return QGuiApplication::clipboard();
}

void Select(TMemo* memo, int start, int length) {
    memo->SetSelStart(start);
    memo->SetSelLength(length);
}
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
    void separatorShortcutDoesNothing();
    void deleteNeverRemovesTheCharacterAfterTheCaret();

  private:
    std::unique_ptr<EditorHarness> editor_;
};

void tst_EditCommands::init() {
    editor_ = std::make_unique<EditorHarness>();
    editor_->Start();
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
    QTest::newRow("over a line break") << QStringLiteral("one\ntwo") << 2 << 3
                                       << QStringLiteral("-") << QStringLiteral("on-wo") << 3;
    QTest::newRow("CR LF becomes one break")
        << QString() << 0 << 0 << QStringLiteral("a\r\nb") << QStringLiteral("a\nb") << 3;
    QTest::newRow("lone CR") << QStringLiteral("xy") << 1 << 0 << QStringLiteral("1\r2")
                             << QStringLiteral("x1\n2y") << 4;
    QTest::newRow("lone CRs, one at the end")
        << QString() << 0 << 0 << QStringLiteral("a\rb\r") << QStringLiteral("a\nb\n") << 4;
    QTest::newRow("LF CR is two breaks")
        << QStringLiteral("x") << 1 << 0 << QStringLiteral("\n\r") << QStringLiteral("x\n\n") << 3;
    QTest::newRow("outside the BMP")
        << QStringLiteral("ab") << 1 << 0 << QStringLiteral("\U0001F600")
        << QStringLiteral("a\U0001F600b") << 3;
    QTest::newRow("lines after the caret")
        << QStringLiteral("end") << 3 << 0 << QStringLiteral("\n\U0001F600\n日\U0001F600")
        << QStringLiteral("end\n\U0001F600\n日\U0001F600") << 10;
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
    memo->SetUtf8Text(text.toUtf8());
    Select(memo, selStart, selLength);
    QCOMPARE(memo->SelStart(), selStart);
    QCOMPARE(memo->SelLength(), selLength);
    Clipboard()->setText(clipboard);
    Form1->MenuItem11->trigger();
    QCOMPARE(memo->Text(), result);
    QCOMPARE(memo->TextLength(), result.size());
    QCOMPARE(memo->SelStart(), caret);
    QCOMPARE(memo->SelLength(), 0);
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
    // "hello world" with "world" selected before each press.
    QTest::newRow("Ctrl+C copies") << int(Qt::Key_C) << QStringLiteral("old")
                                   << QStringLiteral("hello world") << QStringLiteral("world") << 6;
    QTest::newRow("Ctrl+X cuts") << int(Qt::Key_X) << QStringLiteral("old")
                                 << QStringLiteral("hello ") << QStringLiteral("world") << 6;
    QTest::newRow("Ctrl+V pastes once")
        << int(Qt::Key_V) << QStringLiteral("there") << QStringLiteral("hello there")
        << QStringLiteral("there") << 11;
    QTest::newRow("Ctrl+Delete deletes the selection")
        << int(Qt::Key_Delete) << QStringLiteral("old") << QStringLiteral("hello ")
        << QStringLiteral("old") << 6;
}

void tst_EditCommands::shortcutsRunTheirItemOnce() {
    QFETCH(int, key);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    QFETCH(int, caret);
    TMemo* memo = editor_->memo();
    memo->SetUtf8Text("hello world");
    Select(memo, 6, 5);
    Clipboard()->setText(clipboardBefore);
    QTest::keyClick(memo, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(memo->Text(), text);
    QCOMPARE(Clipboard()->text(), clipboard);
    QCOMPARE(memo->SelStart(), caret);
    QCOMPARE(memo->hasFocus(), true);

    // Ctrl+Z takes back exactly one step: the edit just made, not the typing before it.
    if (memo->Text() != QStringLiteral("hello world")) {
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(memo->Text(), QStringLiteral("hello world"));
    }
}

void tst_EditCommands::separatorShortcutDoesNothing() {
    TMemo* memo = editor_->memo();
    QTest::keyClicks(memo, QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(memo->Text(), QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QString());
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);  // no redo
    QTest::keyClick(memo, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(memo->Text(), QString());
}

void tst_EditCommands::deleteNeverRemovesTheCharacterAfterTheCaret() {
    TMemo* memo = editor_->memo();
    memo->SetUtf8Text("hello world");
    memo->SetSelStart(5);
    Clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(memo, Qt::Key_Delete, Qt::ControlModifier);
    Form1->MenuItem12->trigger();
    Form1->MenuItem9->trigger();  // Cut with nothing selected
    Form1->MenuItem10->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("hello world"));
    QCOMPARE(memo->SelStart(), 5);
    QCOMPARE(Clipboard()->text(), QStringLiteral("kept"));
}

QTEST_MAIN(tst_EditCommands)
#include "tst_editcommands.moc"
