// SPDX-License-Identifier: GPL-3.0-or-later
// Composing with an input method in the main window's text area: a click, a key the input method
// passes on, or an Edit command settles the composition where it stands, so that the text shown
// is what the input method holds; the composition shows the formats the input method gives it.
// A scripted input method stands in for the platform's, as ibus behaves.
#include <QtGui/private/qinputmethod_p.h>
#include <qpa/qplatforminputcontext.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextCharFormat>
#include <memory>
#include <utility>

#include "formharness.h"

using namespace Qt::Literals::StringLiterals;
using Attributes = QList<QInputMethodEvent::Attribute>;

namespace {

// Holds a composition and sends it to the focus object, as ibus does: a commit request sends
// what it holds as committed text (unless it is one that ignores such requests), a reset drops
// it.
class ScriptedInputMethod : public QPlatformInputContext {
  public:
    bool isValid() const override { return true; }

    void commit() override {
        ++commits;
        if (answersCommit)
            Confirm();
    }

    void reset() override {
        ++resets;
        preedit.clear();
    }

    // The user types: `text` becomes the composition, with these formats and the input
    // method's cursor at `cursor` (its end when -1).
    void Compose(const QString& text, Attributes formats = {}, int cursor = -1) {
        preedit = text;
        formats.append({QInputMethodEvent::Cursor, cursor < 0 ? int(text.size()) : cursor, 1});
        QInputMethodEvent event(text, formats);
        Send(event);
    }

    // The user confirms (Return): what the input method holds is committed, `as` if given.
    void Confirm(const QString& as = {}) {
        if (preedit.isEmpty())
            return;
        QInputMethodEvent event;
        event.setCommitString(as.isEmpty() ? std::exchange(preedit, {}) : as);
        preedit.clear();
        Send(event);
    }

    QString preedit;
    int commits = 0;
    int resets = 0;
    bool answersCommit = true;

  private:
    static void Send(QInputMethodEvent& event) {
        QObject* focus = QGuiApplication::focusObject();
        QVERIFY(focus);
        QCoreApplication::sendEvent(focus, &event);
    }
};

QTextCharFormat Underlined(QColor colour = {}) {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    if (colour.isValid())
        format.setUnderlineColor(colour);
    return format;
}

QTextCharFormat Shaded(QColor background, QColor text) {
    QTextCharFormat format;
    format.setBackground(background);
    format.setForeground(text);
    return format;
}

QInputMethodEvent::Attribute Format(int start, int length, const QTextCharFormat& format) {
    return {QInputMethodEvent::TextFormat, start, length, format};
}

// The engine's colour value of `colour` as an indicator value.
long IndicatorValue(QColor colour) {
    return QsciScintillaBase::SC_INDICVALUEBIT | colour.red() | colour.green() << 8 |
           colour.blue() << 16;
}

}  // namespace

class tst_MemoInput : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();

    void clickSettlesTheComposition_data();
    void clickSettlesTheComposition();
    void clickWithAnInputMethodThatDoesNotCommit();
    void commandSettlesTheComposition_data();
    void commandSettlesTheComposition();
    void memoOperationSettlesTheComposition_data();
    void memoOperationSettlesTheComposition();
    void commitOverSelection_data();
    void commitOverSelection();
    void compositionShowsItsFormats_data();
    void compositionShowsItsFormats();

  private:
    TMemo* memo() const { return editor_->memo(); }
    void SetText(const QString& text) { memo()->SetUtf8Text(text.toUtf8()); }
    void Select(int start, int length) {
        memo()->SetSelStart(start);
        memo()->SetSelLength(length);
    }
    // A point on the character at UTF-16 index `index`, or just right of the line's end.
    QPoint PointOf(int index) const;
    long IndicatorAt(long indicator, long position) const {
        return memo()->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT,
                                     static_cast<unsigned long>(indicator), position);
    }

    std::unique_ptr<EditorHarness> editor_;
    std::unique_ptr<ScriptedInputMethod> im_;
};

// Indicators the composition is drawn with: background, text colour, underline.
constexpr long kBackground = QsciScintillaBase::INDIC_CONTAINER;
constexpr long kText = QsciScintillaBase::INDIC_CONTAINER + 1;
constexpr long kUnderline = QsciScintillaBase::INDIC_CONTAINER + 2;

void tst_MemoInput::init() {
    editor_ = std::make_unique<EditorHarness>();
    editor_->Start();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    memo()->setFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), memo());
    im_ = std::make_unique<ScriptedInputMethod>();
    QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = im_.get();
}

void tst_MemoInput::cleanup() {
    QInputMethodPrivate::get(QGuiApplication::inputMethod())->testContext = nullptr;
    im_.reset();
    editor_.reset();
}

QPoint tst_MemoInput::PointOf(int index) const {
    const long position = memo()->PositionOfIndex(index);
    const long line = memo()->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position);
    const bool lineEnd =
        position == memo()->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    return QPoint(
        int(memo()->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position)) +
            (lineEnd ? 20 : 1),
        int(memo()->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position)) + 2);
}

// ---- A click ----

void tst_MemoInput::clickSettlesTheComposition_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("clickAt");  // index in the text with the composition settled
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("result");  // after "を" typed and confirmed there

    // "nihongo" typed at the caret, then a click.
    QTest::newRow("at the line's end")
        << u"abcdef"_s << 0 << 10 << false << 10 << 0 << u"にほんごabcdefを"_s;
    QTest::newRow("before the composition")
        << u"abcdef"_s << 3 << 1 << false << 1 << 0 << u"aをbcにほんごdef"_s;
    QTest::newRow("on a later line")
        << u"ab\ncd"_s << 1 << 8 << false << 8 << 0 << u"aにほんごb\ncをd"_s;
    QTest::newRow("with Shift, from the end of the settled text")
        << u"abcdef"_s << 3 << 0 << true << 0 << 7 << u"をdef"_s;
}

void tst_MemoInput::clickSettlesTheComposition() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, clickAt);
    QFETCH(bool, shift);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, result);
    SetText(text);
    memo()->SetSelStart(caret);
    im_->Compose(u"にほんご"_s, {Format(0, 4, Underlined())});
    const QString settled = QString(text).insert(caret, u"にほんご"_s);
    QCOMPARE(memo()->Text(), settled);

    QTest::mouseClick(memo()->viewport(), Qt::LeftButton,
                      shift ? Qt::ShiftModifier : Qt::NoModifier, PointOf(clickAt));
    QCOMPARE(im_->commits, 1);
    QCOMPARE(im_->preedit, QString());
    QCOMPARE(memo()->Text(), settled);
    QCOMPARE(memo()->SelStart(), selStart);
    QCOMPARE(memo()->SelLength(), selLength);

    im_->Compose(u"を"_s);
    im_->Confirm();
    QCOMPARE(memo()->Text(), result);
}

// An input method that ignores the request is told to drop its composition; the text keeps
// what was shown, as typed.
void tst_MemoInput::clickWithAnInputMethodThatDoesNotCommit() {
    SetText(u"abcdef"_s);
    im_->answersCommit = false;
    im_->Compose(u"にほんご"_s);
    QTest::mouseClick(memo()->viewport(), Qt::LeftButton, {}, PointOf(10));
    QCOMPARE(im_->commits, 1);
    QCOMPARE(im_->resets, 1);
    QCOMPARE(memo()->Text(), u"にほんごabcdef"_s);
    QCOMPARE(memo()->SelStart(), 10);
    im_->Compose(u"を"_s);
    im_->Confirm();
    QCOMPARE(memo()->Text(), u"にほんごabcdefを"_s);
    // The settled text is an edit step of its own.
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo()->Text(), u"にほんごabcdef"_s);
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo()->Text(), u"abcdef"_s);
}

// ---- Edit commands and keys ----

void tst_MemoInput::commandSettlesTheComposition_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("viaMenu");  // the menu item of that shortcut, as a click runs it
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<int>("imCursor");  // where the input method's cursor stands in "にほんご"
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("resultStart");
    QTest::addColumn<int>("resultLength");

    // "abcdef", the selection, "nihongo" typed, then the command.
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Ctrl+Z takes back the composed text")
        << int(Qt::Key_Z) << ctrl << false << 3 << 0 << 4 << u"abcdef"_s << 3 << 0;
    QTest::newRow("Undo from the menu")
        << int(Qt::Key_Z) << ctrl << true << 3 << 0 << 4 << u"abcdef"_s << 3 << 0;
    QTest::newRow("Ctrl+Z brings back the selection it replaced, selected")
        << int(Qt::Key_Z) << ctrl << false << 3 << 3 << 4 << u"abcdef"_s << 3 << 3;
    QTest::newRow("Ctrl+V after the composed text, the cursor inside it")
        << int(Qt::Key_V) << ctrl << false << 3 << 0 << 0 << u"abcにほんごolddef"_s << 10 << 0;
    QTest::newRow("Paste from the menu")
        << int(Qt::Key_V) << ctrl << true << 1 << 2 << 2 << u"aにほんごolddef"_s << 8 << 0;
    QTest::newRow("Ctrl+X with nothing selected")
        << int(Qt::Key_X) << ctrl << false << 3 << 0 << 4 << u"abcにほんごdef"_s << 7 << 0;
    QTest::newRow("Ctrl+C with nothing selected")
        << int(Qt::Key_C) << ctrl << false << 3 << 0 << 4 << u"abcにほんごdef"_s << 7 << 0;
    QTest::newRow("Ctrl+Delete with nothing selected")
        << int(Qt::Key_Delete) << ctrl << false << 3 << 0 << 4 << u"abcにほんごdef"_s << 7 << 0;
    QTest::newRow("Right, passed on by the input method")
        << int(Qt::Key_Right) << 0 << false << 3 << 0 << 4 << u"abcにほんごdef"_s << 8 << 0;
    QTest::newRow("Ctrl+A, passed on by the input method")
        << int(Qt::Key_A) << ctrl << false << 3 << 0 << 4 << u"abcにほんごdef"_s << 0 << 10;
}

// The input method is asked to commit before the command acts, so it holds nothing afterwards:
// a later Return of the user's adds nothing.
void tst_MemoInput::commandSettlesTheComposition() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, viaMenu);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(int, imCursor);
    QFETCH(QString, result);
    QFETCH(int, resultStart);
    QFETCH(int, resultLength);
    SetText(u"abcdef"_s);
    Select(selStart, selLength);
    QGuiApplication::clipboard()->setText(u"old"_s);
    im_->Compose(u"にほんご"_s, {Format(0, 4, Underlined())}, imCursor);
    QCOMPARE(memo()->Text(), u"abcdef"_s.replace(selStart, selLength, u"にほんご"_s));

    if (viaMenu) {
        const QKeySequence shortcut(Qt::KeyboardModifiers(modifiers) | Qt::Key(key));
        QAction* item = nullptr;
        for (QAction* action : Form1->findChildren<QAction*>()) {
            if (action->shortcut() == shortcut)
                item = action;
        }
        QVERIFY(item);
        item->trigger();
    } else {
        QTest::keyClick(memo(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QCOMPARE(im_->commits, 1);
    QCOMPARE(im_->preedit, QString());
    QCOMPARE(memo()->Text(), result);
    QCOMPARE(memo()->SelStart(), resultStart);
    QCOMPARE(memo()->SelLength(), resultLength);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"old"_s);
    im_->Confirm();
    QCOMPARE(memo()->Text(), result);
}

// The text area's own operations settle the composition too, whoever calls them.
void tst_MemoInput::memoOperationSettlesTheComposition_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("caret");

    // "abcdef", the caret at 3, "nihongo" typed, the clipboard holding "old".
    QTest::newRow("UnDo") << u"UnDo"_s << u"abcdef"_s << 3;
    QTest::newRow("CutToClipboard") << u"CutToClipboard"_s << u"abcにほんごdef"_s << 7;
    QTest::newRow("CopyToClipboard") << u"CopyToClipboard"_s << u"abcにほんごdef"_s << 7;
    QTest::newRow("PasteFromClipboard") << u"PasteFromClipboard"_s << u"abcにほんごolddef"_s << 10;
    QTest::newRow("DeleteSelection") << u"DeleteSelection"_s << u"abcにほんごdef"_s << 7;
}

void tst_MemoInput::memoOperationSettlesTheComposition() {
    QFETCH(QString, operation);
    QFETCH(QString, result);
    QFETCH(int, caret);
    SetText(u"abcdef"_s);
    memo()->SetSelStart(3);
    QGuiApplication::clipboard()->setText(u"old"_s);
    im_->Compose(u"にほんご"_s);
    const QHash<QString, void (TMemo::*)()> operations{
        {u"UnDo"_s, &TMemo::UnDo},
        {u"CutToClipboard"_s, &TMemo::CutToClipboard},
        {u"CopyToClipboard"_s, &TMemo::CopyToClipboard},
        {u"PasteFromClipboard"_s, &TMemo::PasteFromClipboard},
        {u"DeleteSelection"_s, &TMemo::DeleteSelection}};
    (memo()->*operations.value(operation))();
    QCOMPARE(im_->commits, 1);
    QCOMPARE(memo()->Text(), result);
    QCOMPARE(memo()->SelStart(), caret);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"old"_s);
    im_->Confirm();
    QCOMPARE(memo()->Text(), result);
}

// ---- The edit step of a composition ----

void tst_MemoInput::commitOverSelection_data() {
    QTest::addColumn<bool>("cancelFirst");  // the reading is rubbed out, then "か" is typed
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("firstUndo");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");

    QTest::newRow("one step with the removal") << false << u"ab日本語"_s << u"abcdef"_s << 2 << 4;
    QTest::newRow("the removal stays a step when the composition is cancelled")
        << true << u"abか"_s << u"ab"_s << 2 << 0;
}

// "abcdef" with "cdef" selected, "nihongo" typed and converted, then confirmed, as typing over
// a selection: one Undo brings the selection back, selected, the caret at its end.
void tst_MemoInput::commitOverSelection() {
    QFETCH(bool, cancelFirst);
    QFETCH(QString, committed);
    QFETCH(QString, firstUndo);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    SetText(u"abcdef"_s);
    Select(2, 4);
    im_->Compose(u"にほんご"_s);
    im_->Compose(u"日本語"_s);
    if (cancelFirst) {
        im_->Compose(QString());
        im_->Compose(u"か"_s);
    }
    im_->Confirm();
    QCOMPARE(memo()->Text(), committed);
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo()->Text(), firstUndo);
    QCOMPARE(memo()->SelStart(), selStart);
    QCOMPARE(memo()->SelLength(), selLength);
    QCOMPARE(memo()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
             memo()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    QTest::keyClick(memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(memo()->Text(), u"abcdef"_s);
    QCOMPARE(memo()->SelStart(), 2);
    QCOMPARE(memo()->SelLength(), 4);
}

// ---- Formats ----

void tst_MemoInput::compositionShowsItsFormats_data() {
    QTest::addColumn<QString>("composition");
    QTest::addColumn<Attributes>("formats");
    // One letter a character: where the background, the text colour and the underline lie.
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("underline");
    QTest::addColumn<QColor>("underlineColour");

    const QColor shade(0xc8, 0xc8, 0xf0);
    const QColor red(Qt::red);
    // As ibus gives them: the whole reading underlined, the segment being converted shaded
    // (the same format twice, once for each of the two properties it merged).
    const QTextCharFormat target = Shaded(shade, Qt::black);
    QTest::newRow("first segment")
        << u"私は名前です"_s
        << Attributes{Format(0, 6, Underlined()), Format(0, 2, target), Format(0, 2, target)}
        << u"xx----"_s << u"xx----"_s << u"xxxxxx"_s << QColor(Qt::black);
    QTest::newRow("second segment")
        << u"私は名前です"_s << Attributes{Format(0, 6, Underlined()), Format(2, 4, target)}
        << u"--xxxx"_s << u"--xxxx"_s << u"xxxxxx"_s << QColor(Qt::black);
    QTest::newRow("outside the BMP")
        << u"😀あ😀い"_s << Attributes{Format(0, 6, Underlined()), Format(3, 2, target)} << u"--x-"_s
        << u"--x-"_s << u"xxxx"_s << QColor(Qt::black);
    QTest::newRow("an underline colour") << u"あいう"_s << Attributes{Format(1, 2, Underlined(red))}
                                         << u"---"_s << u"---"_s << u"-xx"_s << red;
    QTest::newRow("formats past the end are cut")
        << u"あい"_s << Attributes{Format(1, 5, target)} << u"-x"_s << u"-x"_s << u"--"_s << red;
    QTest::newRow("no formats") << u"あい"_s << Attributes{} << u"--"_s << u"--"_s << u"--"_s
                                << red;
}

// The composition is shown between "ab" and "cd"; once confirmed, nothing is marked.
void tst_MemoInput::compositionShowsItsFormats() {
    QFETCH(QString, composition);
    QFETCH(Attributes, formats);
    QFETCH(QString, background);
    QFETCH(QString, text);
    QFETCH(QString, underline);
    QFETCH(QColor, underlineColour);
    const QColor shade(0xc8, 0xc8, 0xf0);
    SetText(u"ab\ncd"_s);
    memo()->SetSelStart(4);
    im_->Compose(u"ほ"_s, {Format(0, 1, Shaded(Qt::red, Qt::white))});  // the last one is gone
    im_->Compose(composition, formats);
    QCOMPARE(memo()->Text(), u"ab\nc"_s + composition + u"d"_s);

    const auto expect = [](QChar mark, QColor colour) {
        return mark == u'x' ? IndicatorValue(colour) : 0L;
    };
    const long length = memo()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    long position = 0;
    int character = -4;  // counted from the composition's start
    for (int i = 0; i < memo()->Text().size(); ++i) {
        if (memo()->Text().at(i).isLowSurrogate())
            continue;
        const bool inside = character >= 0 && character < background.size();
        const QString where = u"at character %1"_s.arg(character);
        QVERIFY2(IndicatorAt(kBackground, position) ==
                     (inside ? expect(background.at(character), shade) : 0),
                 qPrintable(where));
        QVERIFY2(
            IndicatorAt(kText, position) == (inside ? expect(text.at(character), Qt::black) : 0),
            qPrintable(where));
        QVERIFY2(IndicatorAt(kUnderline, position) ==
                     (inside ? expect(underline.at(character), underlineColour) : 0),
                 qPrintable(where));
        position = memo()->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, position);
        ++character;
    }
    QCOMPARE(position, length);

    im_->Confirm();
    for (const long indicator : {kBackground, kText, kUnderline}) {
        for (long at = 0; at < memo()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH); ++at)
            QCOMPARE(IndicatorAt(indicator, at), 0L);
    }
}

QTEST_MAIN(tst_MemoInput)
#include "tst_memoinput.moc"
