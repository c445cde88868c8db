// SPDX-License-Identifier: GPL-3.0-or-later
// The text area as assistive technology sees it, with accessibility switched on: offsets in
// UTF-16 units, text around an offset, caret and selection, edits through the accessible object,
// and the events that report caret moves, selections and edits.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/gui/memo.h"
#include "platform/gui/memoaccessible.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// a 0, b 1, LF 2, 日本語 3-5, LF 6, the pair 7-8, x 9; 10 units in all.
const QString kText = u"ab\n日本語\n😀x"_s;

// An event as a screen reader would get it.
struct Seen {
    QAccessible::Event type;
    int position;     // caret, or where the change is
    int anchor;       // the other end of a selection
    QString text;     // what went in or out
    QString removed;  // what went out, of an update
};

std::vector<Seen> seen;
QObject* watched = nullptr;

void Record(QAccessibleEvent* event) {
    if (event->object() != watched)
        return;
    switch (event->type()) {
        case QAccessible::TextCaretMoved: {
            auto* e = static_cast<QAccessibleTextCursorEvent*>(event);
            seen.push_back({e->type(), e->cursorPosition(), -1, {}, {}});
            break;
        }
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            seen.push_back({e->type(), e->selectionEnd(), e->selectionStart(), {}, {}});
            break;
        }
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            seen.push_back({e->type(), e->changePosition(), -1, e->textInserted(), {}});
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            seen.push_back({e->type(), e->changePosition(), -1, e->textRemoved(), {}});
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            seen.push_back(
                {e->type(), e->changePosition(), -1, e->textInserted(), e->textRemoved()});
            break;
        }
        default:
            break;
    }
}

bool SeenEvent(QAccessible::Event type, int position, const QString& text = {}, int anchor = -1) {
    for (const Seen& s : seen) {
        if (s.type == type && s.position == position && s.text == text && s.anchor == anchor)
            return true;
    }
    return false;
}

int CountOf(QAccessible::Event type) {
    return int(
        std::count_if(seen.begin(), seen.end(), [type](const Seen& s) { return s.type == type; }));
}

bool IsTextChange(const Seen& s) {
    return s.type == QAccessible::TextInserted || s.type == QAccessible::TextRemoved ||
           s.type == QAccessible::TextUpdated;
}

// The copy of the text a screen reader keeps: `text` with the changes seen since applied, each
// removal checked against what the copy holds there.
QString Mirror(QString text) {
    for (const Seen& s : seen) {
        if (!IsTextChange(s))
            continue;
        const QString removed = s.type == QAccessible::TextRemoved ? s.text : s.removed;
        if (text.mid(s.position, removed.size()) != removed)
            return u"<removed \"%1\" at %2, not in the copy>"_s.arg(removed).arg(s.position);
        text.remove(s.position, removed.size());
        if (s.type != QAccessible::TextRemoved)
            text.insert(s.position, s.text);
    }
    return text;
}

// A piece of the text and its bounds, as the text interface tells them around an offset.
struct Piece {
    QString text;
    int start = 0;
    int end = 0;
};

// As when a screen reader connects: the platform's flag, which QAccessible::isActive() reads.
void SetAccessibilityActive(bool active) {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(active);
}

}  // namespace

Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestMemoAccessible : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // The object itself.
    void isOursWithRoleAndState();
    void nameAndValue();

    // Offsets and text.
    void textBetween_data();
    void textBetween();
    void piecesTileTheText_data();
    void piecesTileTheText();
    void boundaries_data();
    void boundaries();
    void boundariesAtTheEnd_data();
    void boundariesAtTheEnd();

    // Caret and selection.
    void caret();
    void selection();
    void removeSelectionKeepsCaret();
    void characterRectsAndPoints();

    // Edits through the object.
    void edits_data();
    void edits();

    // Events.
    void caretAndSelectionEvents();
    void typedTextReported_data();
    void typedTextReported();
    void undoReportedAndStillSelects();
    void wholeTextReplacedReported_data();
    void wholeTextReplacedReported();
    void silentWhileInactive();

  private:
    std::unique_ptr<QWidget> window_;
    TMemo* memo_ = nullptr;

    QAccessibleInterface* Iface() const { return QAccessible::queryAccessibleInterface(memo_); }
    QAccessibleTextInterface* Text() const { return Iface()->textInterface(); }
    QAccessibleEditableTextInterface* Editable() const { return Iface()->editableTextInterface(); }
    void SetText(const QString& text) { memo_->SetUtf8Text(text.toUtf8()); }
    // The piece before (side < 0), at (0) or after (> 0) the offset.
    Piece PieceBeside(int side, int offset, QAccessible::TextBoundaryType type) const {
        Piece piece;
        if (side < 0)
            piece.text = Text()->textBeforeOffset(offset, type, &piece.start, &piece.end);
        else if (side == 0)
            piece.text = Text()->textAtOffset(offset, type, &piece.start, &piece.end);
        else
            piece.text = Text()->textAfterOffset(offset, type, &piece.start, &piece.end);
        return piece;
    }
};

void TestMemoAccessible::initTestCase() {
    SetAccessibilityActive(true);
    QVERIFY(QAccessible::isActive());
    QAccessible::installUpdateHandler(Record);
}

void TestMemoAccessible::cleanupTestCase() {
    QAccessible::installUpdateHandler(nullptr);
    SetAccessibilityActive(false);
}

void TestMemoAccessible::init() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    memo_ = new TMemo(window_.get());
    layout->addWidget(memo_);
    window_->resize(320, 240);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    memo_->SetFocus();
    QTRY_VERIFY(memo_->hasFocus());
    SetText(kText);
    watched = memo_;
    QCoreApplication::processEvents();
    seen.clear();
}

void TestMemoAccessible::cleanup() {
    watched = nullptr;
    window_.reset();
    memo_ = nullptr;
    seen.clear();
}

// ---- The object ----

void TestMemoAccessible::isOursWithRoleAndState() {
    // The engine's own object would count from the start of the text; it must never be made.
    QVERIFY(dynamic_cast<TMemoAccessible*>(Iface()) != nullptr);
    QVERIFY(Text() != nullptr);
    QVERIFY(Editable() != nullptr);
    QCOMPARE(Iface()->role(), QAccessible::EditableText);
    const QAccessible::State state = Iface()->state();
    QVERIFY(state.editable);
    QVERIFY(!state.readOnly);
    QVERIFY(state.focusable);
    QVERIFY(state.focused);
    QVERIFY(state.multiLine);
    QVERIFY(state.selectableText);
}

void TestMemoAccessible::nameAndValue() {
    QCOMPARE(Iface()->text(QAccessible::Value), kText);
    memo_->setAccessibleName(u"本文"_s);
    QCOMPARE(Iface()->text(QAccessible::Name), u"本文"_s);
    SetText(QString());
    QCOMPARE(Iface()->text(QAccessible::Value), QString());
    QCOMPARE(Text()->characterCount(), 0);
}

// ---- Offsets and text ----

void TestMemoAccessible::textBetween_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole") << 0 << 10 << kText;
    QTest::newRow("to the end") << 3 << -1 << u"日本語\n😀x"_s;
    QTest::newRow("one line") << 3 << 6 << u"日本語"_s;
    QTest::newRow("across a break") << 5 << 8 << u"語\n"_s;
    QTest::newRow("the pair") << 7 << 9 << u"😀"_s;
    QTest::newRow("inside the pair starts before it") << 8 << 10 << u"😀x"_s;
    QTest::newRow("reversed") << 6 << 3 << u"日本語"_s;
    QTest::newRow("past the end") << 9 << 50 << u"x"_s;
    QTest::newRow("empty") << 4 << 4 << QString();
}

void TestMemoAccessible::textBetween() {
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, expected);

    QCOMPARE(Text()->characterCount(), 10);
    QCOMPARE(Text()->text(start, end), expected);
}

// Walking a text piece by piece with "after" gives consecutive pieces that make up the whole
// text, none reaching across the start of a line; "before" walks back; every offset inside a
// piece is "at" that piece.
void TestMemoAccessible::piecesTileTheText_data() {
    QTest::addColumn<QString>("text");

    QTest::newRow("mixed") << kText;
    QTest::newRow("blank lines between words") << u"ab\n\n  \n\n\n \n\n日本語 x\n\n\n😀x"_s;
    QTest::newRow("line breaks at both ends") << u"\n\n\n word\n\n\n\n"_s;
    QTest::newRow("sentences") << u"One. Two three.\nFour 日本語。 Five?\n\n😀 six"_s;
    QTest::newRow("one line") << u"just one line"_s;
    QTest::newRow("one character") << u"😀"_s;
}

void TestMemoAccessible::piecesTileTheText() {
    QFETCH(QString, text);

    SetText(text);
    const QAccessible::TextBoundaryType types[] = {
        QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::ParagraphBoundary, QAccessible::LineBoundary};
    for (QAccessible::TextBoundaryType type : types) {
        const QString where = u"type %1"_s.arg(int(type));
        int start = -1;
        int end = -1;
        QString piece = Text()->textAtOffset(0, type, &start, &end);
        QCOMPARE(start, 0);
        QString joined;
        for (;;) {
            QVERIFY2(end > start, qPrintable(where));
            QCOMPARE(piece, text.mid(start, end - start));
            const qsizetype lineBreak = piece.indexOf(u'\n');
            QVERIFY2(lineBreak < 0 || lineBreak == piece.size() - 1, qPrintable(where));
            for (int offset = start; offset < end; ++offset) {
                int atStart = -1;
                int atEnd = -1;
                Text()->textAtOffset(offset, type, &atStart, &atEnd);
                QVERIFY2(atStart == start && atEnd == end,
                         qPrintable(where + u" at %1"_s.arg(offset)));
            }
            joined += piece;
            int nextStart = -1;
            int nextEnd = -1;
            const QString next = Text()->textAfterOffset(start, type, &nextStart, &nextEnd);
            if (end == text.size()) {
                QCOMPARE(next, QString());
                QCOMPARE(nextStart, -1);
                break;
            }
            QCOMPARE(nextStart, end);
            int backStart = -1;
            int backEnd = -1;
            QCOMPARE(Text()->textBeforeOffset(nextStart, type, &backStart, &backEnd), piece);
            QCOMPARE(backStart, start);
            QCOMPARE(backEnd, end);
            piece = next;
            start = nextStart;
            end = nextEnd;
        }
        QCOMPARE(joined, text);
    }
}

void TestMemoAccessible::boundaries_data() {
    QTest::addColumn<int>("side");  // -1 before, 0 at, 1 after
    QTest::addColumn<int>("offset");
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const auto chr = QAccessible::CharBoundary;
    const auto word = QAccessible::WordBoundary;
    const auto line = QAccessible::LineBoundary;
    QTest::newRow("char at a kanji") << 0 << 4 << chr << u"本"_s << 4 << 5;
    QTest::newRow("char at the pair") << 0 << 7 << chr << u"😀"_s << 7 << 9;
    QTest::newRow("char after the pair") << 1 << 7 << chr << u"x"_s << 9 << 10;
    QTest::newRow("char before the pair") << -1 << 7 << chr << u"\n"_s << 6 << 7;
    QTest::newRow("char before x") << -1 << 9 << chr << u"😀"_s << 7 << 9;
    QTest::newRow("word at the start") << 0 << 0 << word << u"ab"_s << 0 << 2;
    QTest::newRow("word after ab is the break") << 1 << 1 << word << u"\n"_s << 2 << 3;
    // Qt's word rules (without ICU) give Han characters no word of their own: the line's run.
    QTest::newRow("word at a kanji") << 0 << 4 << word << u"日本語\n"_s << 3 << 7;
    QTest::newRow("word before x") << -1 << 9 << word << u"😀"_s << 7 << 9;
    QTest::newRow("line at the start") << 0 << 1 << line << u"ab\n"_s << 0 << 3;
    QTest::newRow("line at a kanji") << 0 << 4 << line << u"日本語\n"_s << 3 << 7;
    QTest::newRow("line before") << -1 << 4 << line << u"ab\n"_s << 0 << 3;
    QTest::newRow("line after") << 1 << 4 << line << u"😀x"_s << 7 << 10;
    QTest::newRow("nothing after the last line") << 1 << 8 << line << QString() << -1 << -1;
    QTest::newRow("whole text") << 0 << 5 << QAccessible::NoBoundary << kText << 0 << 10;
    QTest::newRow("past the end") << 0 << 11 << chr << QString() << -1 << -1;
}

void TestMemoAccessible::boundaries() {
    QFETCH(int, side);
    QFETCH(int, offset);
    QFETCH(QAccessible::TextBoundaryType, type);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    const Piece got = PieceBeside(side, offset, type);
    QCOMPARE(got.text, expected);
    QCOMPARE(got.start, start);
    QCOMPARE(got.end, end);
}

// The end of the text holds no character, word or sentence: they are the empty piece there. It
// belongs to the last line, which is empty after a final line break.
void TestMemoAccessible::boundariesAtTheEnd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("side");  // -1 before, 0 at, 1 after
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const auto chr = QAccessible::CharBoundary;
    const auto word = QAccessible::WordBoundary;
    const auto sentence = QAccessible::SentenceBoundary;
    const auto line = QAccessible::LineBoundary;
    const auto paragraph = QAccessible::ParagraphBoundary;
    const QString broken = u"ab\n"_s;
    QTest::newRow("char") << kText << 0 << chr << QString() << 10 << 10;
    QTest::newRow("word") << kText << 0 << word << QString() << 10 << 10;
    QTest::newRow("sentence") << kText << 0 << sentence << QString() << 10 << 10;
    QTest::newRow("line") << kText << 0 << line << u"😀x"_s << 7 << 10;
    QTest::newRow("paragraph") << kText << 0 << paragraph << u"😀x"_s << 7 << 10;
    QTest::newRow("char before") << kText << -1 << chr << u"x"_s << 9 << 10;
    QTest::newRow("word before") << kText << -1 << word << u"x"_s << 9 << 10;
    QTest::newRow("nothing after") << kText << 1 << chr << QString() << -1 << -1;
    QTest::newRow("char after a break") << broken << 0 << chr << QString() << 3 << 3;
    QTest::newRow("line after a break") << broken << 0 << line << QString() << 3 << 3;
    QTest::newRow("line before, after a break") << broken << -1 << line << broken << 0 << 3;
    QTest::newRow("char before, after a break") << broken << -1 << chr << u"\n"_s << 2 << 3;
    QTest::newRow("empty text, char") << QString() << 0 << chr << QString() << 0 << 0;
    QTest::newRow("empty text, word") << QString() << 0 << word << QString() << 0 << 0;
    QTest::newRow("empty text, line") << QString() << 0 << line << QString() << 0 << 0;
    QTest::newRow("empty text, whole")
        << QString() << 0 << QAccessible::NoBoundary << QString() << 0 << 0;
    QTest::newRow("empty text, nothing before") << QString() << -1 << line << QString() << -1 << -1;
    QTest::newRow("empty text, nothing after") << QString() << 1 << chr << QString() << -1 << -1;
}

void TestMemoAccessible::boundariesAtTheEnd() {
    QFETCH(QString, text);
    QFETCH(int, side);
    QFETCH(QAccessible::TextBoundaryType, type);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);

    SetText(text);
    // The end given both as the count and as -1.
    for (const int offset : {int(text.size()), -1}) {
        const Piece got = PieceBeside(side, offset, type);
        QCOMPARE(got.text, expected);
        QCOMPARE(got.start, start);
        QCOMPARE(got.end, end);
    }
}

// ---- Caret and selection ----

void TestMemoAccessible::caret() {
    Text()->setCursorPosition(9);
    QCOMPARE(Text()->cursorPosition(), 9);
    QCOMPARE(memo_->SelStart(), 9);
    QCOMPARE(Text()->selectionCount(), 0);
    QTest::keyClick(memo_, Qt::Key_Z, Qt::NoModifier);
    QCOMPARE(memo_->Text(), u"ab\n日本語\n😀zx"_s);
    QCOMPARE(Text()->cursorPosition(), 10);

    // An offset between the halves of a pair stands before the character.
    Text()->setCursorPosition(8);
    QCOMPARE(Text()->cursorPosition(), 7);
    Text()->setCursorPosition(4);
    QTest::keyClick(memo_, Qt::Key_Left, Qt::NoModifier);
    QCOMPARE(Text()->cursorPosition(), 3);
    Text()->setCursorPosition(9);
    QTest::keyClick(memo_, Qt::Key_Left, Qt::NoModifier);
    QCOMPARE(Text()->cursorPosition(), 7);
}

void TestMemoAccessible::selection() {
    int start = -1;
    int end = -1;
    Text()->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);

    Text()->setSelection(0, 3, 9);
    QCOMPARE(Text()->selectionCount(), 1);
    Text()->selection(0, &start, &end);
    QCOMPARE(start, 3);
    QCOMPARE(end, 9);
    QCOMPARE(Text()->cursorPosition(), 9);
    QCOMPARE(memo_->SelStart(), 3);
    QCOMPARE(memo_->SelLength(), 6);

    // The caret goes to the end given, which may be the earlier one.
    Text()->addSelection(6, 1);
    Text()->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 6);
    QCOMPARE(Text()->cursorPosition(), 1);

    // Selected with the keyboard: Shift+Right over the pair.
    Text()->setCursorPosition(7);
    QTest::keyClick(memo_, Qt::Key_Right, Qt::ShiftModifier);
    Text()->selection(0, &start, &end);
    QCOMPARE(start, 7);
    QCOMPARE(end, 9);
    Text()->selection(1, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 0);
}

void TestMemoAccessible::removeSelectionKeepsCaret() {
    Text()->setSelection(0, 9, 3);
    Text()->removeSelection(0);
    QCOMPARE(Text()->selectionCount(), 0);
    QCOMPARE(Text()->cursorPosition(), 3);
    QCOMPARE(memo_->SelLength(), 0);
}

// Each character's box lies where the offset at a point is that character again, in its right
// half too. Its left column is left out: the box starts at the whole pixel before the glyph.
void TestMemoAccessible::characterRectsAndPoints() {
    const int offsets[] = {0, 1, 3, 4, 5, 7, 9};
    QRect previous;
    for (int offset : offsets) {
        const QRect box = Text()->characterRect(offset);
        QVERIFY2(box.width() > 2 && box.height() > 0, qPrintable(QString::number(offset)));
        for (const int x : {box.left() + 1, box.center().x(), box.right()}) {
            const QString where = u"x %1 in the box of %2"_s.arg(x - box.left()).arg(offset);
            QVERIFY2(Text()->offsetAtPoint(QPoint(x, box.center().y())) == offset,
                     qPrintable(where));
        }
        if (offset == 4 || offset == 5 || offset == 1)
            QVERIFY(box.left() >= previous.right());
        previous = box;
    }
    QVERIFY(Text()->characterRect(3).top() > Text()->characterRect(0).top());
    QCOMPARE(Text()->offsetAtPoint(memo_->mapToGlobal(QPoint(-50, -50))), -1);
}

// ---- Edits ----

void TestMemoAccessible::edits_data() {
    QTest::addColumn<QString>("op");  // insert, delete or replace
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("insert before the pair")
        << u"insert"_s << 7 << 7 << u"東"_s << u"ab\n日本語\n東😀x"_s;
    QTest::newRow("insert a pair at the end")
        << u"insert"_s << 10 << 10 << u"😀"_s << u"ab\n日本語\n😀x😀"_s;
    QTest::newRow("insert line breaks as LF")
        << u"insert"_s << 2 << 2 << u"1\r\n2\r3"_s << u"ab1\n2\n3\n日本語\n😀x"_s;
    QTest::newRow("delete a line") << u"delete"_s << 3 << 7 << QString() << u"ab\n😀x"_s;
    QTest::newRow("delete the pair") << u"delete"_s << 7 << 9 << QString() << u"ab\n日本語\nx"_s;
    QTest::newRow("replace across a break") << u"replace"_s << 1 << 4 << u"😀"_s << u"a😀本語\n😀x"_s;
}

// Each edit is one step of the history, and reported where it happened.
void TestMemoAccessible::edits() {
    QFETCH(QString, op);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const QString removed = kText.mid(start, end - start);
    const QString inserted = QString(text).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    if (op == u"insert")
        Editable()->insertText(start, text);
    else if (op == u"delete")
        Editable()->deleteText(start, end);
    else
        Editable()->replaceText(start, end, text);
    QCOMPARE(memo_->Text(), expected);
    QCOMPARE(Text()->characterCount(), expected.size());
    if (!removed.isEmpty())
        QVERIFY(SeenEvent(QAccessible::TextRemoved, start, removed));
    if (!inserted.isEmpty())
        QVERIFY(SeenEvent(QAccessible::TextInserted, start, inserted));
    QCOMPARE(CountOf(QAccessible::TextRemoved), removed.isEmpty() ? 0 : 1);
    QCOMPARE(CountOf(QAccessible::TextInserted), inserted.isEmpty() ? 0 : 1);

    memo_->UnDo();
    QCOMPARE(memo_->Text(), kText);
}

// ---- Events ----

void TestMemoAccessible::caretAndSelectionEvents() {
    memo_->SetSelStart(9);
    QTRY_VERIFY(SeenEvent(QAccessible::TextCaretMoved, 9));
    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Left, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextCaretMoved, 7));
    QCOMPARE(CountOf(QAccessible::TextSelectionChanged), 0);

    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Left, Qt::ShiftModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextSelectionChanged, 6, {}, 7));
    QVERIFY(SeenEvent(QAccessible::TextCaretMoved, 6));

    // Up: the caret moves and the selection is gone.
    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Up, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextCaretMoved, 2));
    QVERIFY(SeenEvent(QAccessible::TextSelectionChanged, 2, {}, 2));

    // A move to the end of the line the caret is on.
    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Down, Qt::NoModifier);
    QTest::keyClick(memo_, Qt::Key_End, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextCaretMoved, 6));
    QCOMPARE(CountOf(QAccessible::TextSelectionChanged), 0);
}

void TestMemoAccessible::typedTextReported_data() {
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selection");
    QTest::addColumn<QString>("removed");

    QTest::newRow("at the start") << 0 << 0 << QString();
    QTest::newRow("inside the kanji") << 4 << 0 << QString();
    QTest::newRow("after the pair") << 9 << 0 << QString();
    QTest::newRow("at the end") << 10 << 0 << QString();
    QTest::newRow("over a selection") << 3 << 3 << u"日本語"_s;
    QTest::newRow("over the pair") << 7 << 2 << u"😀"_s;
}

// Typed text, Backspace and Return, each reported at its offset with its text.
void TestMemoAccessible::typedTextReported() {
    QFETCH(int, caret);
    QFETCH(int, selection);
    QFETCH(QString, removed);

    memo_->SetSelStart(caret);
    memo_->SetSelLength(selection);
    QCoreApplication::processEvents();
    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Q, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextInserted, caret, u"q"_s));
    QTRY_VERIFY(SeenEvent(QAccessible::TextCaretMoved, caret + 1));
    if (!removed.isEmpty())
        QVERIFY(SeenEvent(QAccessible::TextRemoved, caret, removed));
    QCOMPARE(CountOf(QAccessible::TextRemoved), removed.isEmpty() ? 0 : 1);

    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Return, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextInserted, caret + 1, u"\n"_s));

    seen.clear();
    QTest::keyClick(memo_, Qt::Key_Backspace, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextRemoved, caret + 1, u"\n"_s));
    QTRY_VERIFY(SeenEvent(QAccessible::TextCaretMoved, caret + 1));
    QCOMPARE(memo_->Text(), kText.left(caret) + u'q' + kText.mid(caret + selection));
}

// The history's tracing and the events follow the same notices; neither may starve the other.
void TestMemoAccessible::undoReportedAndStillSelects() {
    memo_->SetSelStart(3);
    memo_->SetSelLength(3);
    memo_->DeleteSelection();
    QCOMPARE(memo_->Text(), u"ab\n\n😀x"_s);
    QTRY_VERIFY(SeenEvent(QAccessible::TextRemoved, 3, u"日本語"_s));

    seen.clear();
    memo_->UnDo();
    QCOMPARE(memo_->Text(), kText);
    QCOMPARE(memo_->SelStart(), 3);
    QCOMPARE(memo_->SelLength(), 3);
    QTRY_VERIFY(SeenEvent(QAccessible::TextInserted, 3, u"日本語"_s));
    QTRY_VERIFY(SeenEvent(QAccessible::TextSelectionChanged, 6, {}, 3));
}

// New and Open put a new document in place of the text, without edit notices: what a screen
// reader hears of it keeps its copy of the text true. The text goes out, and in, whole, in one
// event as Qt's own text edits tell of a new text; a change typed just before comes first.
void TestMemoAccessible::wholeTextReplacedReported_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("open");  // or New
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("event");  // the event that tells of it; 0 for none

    const int removed = QAccessible::TextRemoved;
    const int inserted = QAccessible::TextInserted;
    const int updated = QAccessible::TextUpdated;
    const QString file = u"one\ntwo 😀\n三"_s;
    QTest::newRow("New") << kText << QString() << false << QString() << removed;
    QTest::newRow("New after typing") << kText << u"qw"_s << false << QString() << removed;
    QTest::newRow("New of an empty text") << QString() << QString() << false << QString() << 0;
    QTest::newRow("Open") << kText << QString() << true << file << updated;
    QTest::newRow("Open after typing") << kText << u"q"_s << true << file << updated;
    QTest::newRow("Open into an empty text") << QString() << QString() << true << file << inserted;
    QTest::newRow("Open of an empty file") << kText << QString() << true << QString() << removed;
    QTest::newRow("Open of an empty file into an empty text")
        << QString() << QString() << true << QString() << 0;
}

void TestMemoAccessible::wholeTextReplacedReported() {
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, open);
    QFETCH(QString, file);
    QFETCH(int, event);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"file.txt"_s);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file.toUtf8()), file.toUtf8().size());
    out.close();
    SetText(before);
    memo_->SetSelStart(int(before.size()));
    QCoreApplication::processEvents();
    seen.clear();

    // Typed keys are still waiting to be reported when the text goes.
    QTest::keyClicks(memo_, typed);
    if (open)
        memo_->Lines()->LoadFromFile(path);
    else
        memo_->Lines()->Clear();
    QCOMPARE(memo_->Text(), file);
    QTRY_COMPARE(Mirror(before), file);
    QCoreApplication::processEvents();
    QCOMPARE(Mirror(before), file);
    std::vector<Seen> changes;
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(changes), IsTextChange);
    QCOMPARE(int(changes.size()), int(typed.size()) + (event ? 1 : 0));
    if (event) {
        QCOMPARE(int(changes.back().type), event);
        QCOMPARE(changes.back().position, 0);
    }
}

// Nothing is reported, and nothing stays waiting, while no one listens.
void TestMemoAccessible::silentWhileInactive() {
    SetAccessibilityActive(false);
    QTest::keyClick(memo_, Qt::Key_Q, Qt::NoModifier);
    QTest::keyClick(memo_, Qt::Key_Right, Qt::NoModifier);
    QTest::qWait(50);
    SetAccessibilityActive(true);
    QCoreApplication::processEvents();
    QCOMPARE(CountOf(QAccessible::TextInserted), 0);

    // Accessibility switched on again: reporting resumes with the next change.
    QTest::keyClick(memo_, Qt::Key_W, Qt::NoModifier);
    QTRY_VERIFY(SeenEvent(QAccessible::TextInserted, 2, u"w"_s));
    QCOMPARE(memo_->Text(), u"qaw"_s + kText.mid(1));

    // A new text is not told of either, nor kept to be told of later.
    SetAccessibilityActive(false);
    memo_->Lines()->Clear();
    SetAccessibilityActive(true);
    QTest::qWait(50);
    seen.clear();
    QTest::keyClick(memo_, Qt::Key_E, Qt::NoModifier);
    QTRY_COMPARE(Mirror(QString()), u"e"_s);
    QCoreApplication::processEvents();
    QCOMPARE(Mirror(QString()), u"e"_s);
}

QTEST_MAIN(TestMemoAccessible)
#include "tst_memoaccessible.moc"
