// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/memo.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "platform/gui/memo_keymap.h"
#include "platform/gui/memoaccessible.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/textcodec.h"

namespace {

constexpr long kUtf16 = QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16;

// UTF-16 code units of the UTF-8 character that starts with `lead`.
int Utf16UnitsOf(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

// Bytes of the UTF-8 character that starts with `lead`.
int Utf8BytesOf(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    return 2;
}

// A copy of `e` with only Shift kept: Ctrl and Alt would start the engine's rectangular or
// multiple selections, which a plain text area does not have.
QMouseEvent PlainMouseEvent(const QMouseEvent& e) {
    return QMouseEvent(e.type(), e.position(), e.scenePosition(), e.globalPosition(), e.button(),
                       e.buttons(), e.modifiers() & Qt::ShiftModifier, e.pointingDevice());
}

}  // namespace

// ---- Lines ----

void TMemoLines::Clear() {
    memo_->SetUtf8Text(QByteArray());
}

void TMemoLines::LoadFromFile(const QString& fileName) {
    // Read and decode first: a failure leaves the text as it was.
    QByteArray text = ReadTextFile(fileName);
    memo_->SetUtf8Text(text);
}

void TMemoLines::SaveToFile(const QString& fileName, TEncoding* encoding) {
    const TextEncoding kind = encoding->Kind();
    if (kind == TextEncoding::Utf8) {
        WriteWholeFile(fileName, {ByteOrderMark(kind), memo_->Utf8Text()});
    } else {
        const QByteArray bytes = EncodeText(memo_->Text(), kind);
        WriteWholeFile(fileName, {ByteOrderMark(kind), bytes});
    }
}

QString TMemoLines::Text() const {
    return memo_->Text();
}

int TMemoLines::Count() const {
    if (memo_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0)
        return 0;
    return static_cast<int>(memo_->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
}

// ---- Text area ----

TMemo::TMemo(QWidget* parent) : QsciScintilla(parent) {
    // Before any text goes in: the engine's own accessible object counts the characters from
    // the start of the text on every caret move, and Qt keeps the first one made for a widget.
    TMemoAccessible::InstallFactory();
    setUtf8(true);
    setEolMode(EolUnix);
    Send(SCI_SETPASTECONVERTENDINGS, 1);
    const long margins = Send(SCI_GETMARGINS);
    for (long margin = 0; margin < margins; ++margin)
        Send(SCI_SETMARGINWIDTHN, margin, 0);
    setFolding(NoFoldStyle);
    setWrapMode(WrapNone);
    Send(SCI_SETHSCROLLBAR, 1);
    Send(SCI_SETSCROLLWIDTHTRACKING, 1);
    Send(SCI_SETSCROLLWIDTH, 1);
    Send(SCI_SETMULTIPLESELECTION, 0);
    Send(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 0);
    Send(SCI_SETUNDOCOLLECTION, 1);
    // Positions are converted through this index, so no conversion scans the whole text.
    Send(SCI_ALLOCATELINECHARACTERINDEX, kUtf16);
    InstallMemoKeymap(this);
    // NOTE: for every insertion or removal it is told of, the Qt layer counts the characters
    // from the start of the text up to the change (for accessibility) and copies the changed
    // text: a scan of megabytes per keystroke on a large file. Only the notices sent before a
    // change reach us; they carry the position and length UnDo needs.
    Send(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &TMemo::NoteChange);
    new TMemoAccessEvents(this);
}

TMemo::~TMemo() = default;

long TMemo::Send(unsigned int message, long wParam, long lParam) const {
    return SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

// The UTF-16 index of engine position `position`, which stands on a character boundary.
long TMemo::IndexOfPosition(long position) const {
    const long line = Send(SCI_LINEFROMPOSITION, position);
    const long lineStart = Send(SCI_POSITIONFROMLINE, line);
    return Send(SCI_INDEXPOSITIONFROMLINE, line, kUtf16) +
           Send(SCI_COUNTCODEUNITS, lineStart, position);
}

// The engine position of UTF-16 index `index`, clamped to the text. An index between the two
// halves of a surrogate pair stands before that character, as UTF-8 cannot split it.
long TMemo::PositionOfIndex(long index) const {
    if (index <= 0)
        return 0;
    if (index >= Utf16Length())
        return Send(SCI_GETLENGTH);
    const long line = Send(SCI_LINEFROMINDEXPOSITION, index, kUtf16);
    const long lineStart = Send(SCI_POSITIONFROMLINE, line);
    const long lineEnd = Send(SCI_POSITIONFROMLINE, line + 1);
    long units = index - Send(SCI_INDEXPOSITIONFROMLINE, line, kUtf16);
    // The engine's own relative move overruns when asked to stop inside a surrogate pair, so
    // walk the line's bytes here.
    const auto* bytes = reinterpret_cast<const unsigned char*>(
        Send(SCI_GETRANGEPOINTER, lineStart, lineEnd - lineStart));
    long offset = 0;
    while (offset < lineEnd - lineStart && units > 0) {
        const unsigned char lead = bytes[offset];
        if (Utf16UnitsOf(lead) > units)
            break;
        units -= Utf16UnitsOf(lead);
        offset += Utf8BytesOf(lead);
    }
    return lineStart + std::min(offset, lineEnd - lineStart);
}

// The whole text's length in UTF-16 code units, read from the line index.
long TMemo::Utf16Length() const {
    return Send(SCI_INDEXPOSITIONFROMLINE, Send(SCI_GETLINECOUNT), kUtf16);
}

QString TMemo::Text() const {
    return Utf8ToText(Utf8Text());
}

int TMemo::TextLength() const {
    return static_cast<int>(Utf16Length());
}

int TMemo::SelStart() const {
    return static_cast<int>(IndexOfPosition(Send(SCI_GETSELECTIONSTART)));
}

void TMemo::SetSelStart(int index) {
    Send(SCI_GOTOPOS, PositionOfIndex(index));
}

int TMemo::SelLength() const {
    return static_cast<int>(IndexOfPosition(Send(SCI_GETSELECTIONEND)) -
                            IndexOfPosition(Send(SCI_GETSELECTIONSTART)));
}

// Keeps the selection's start and puts its end (and the caret) `length` units after it.
void TMemo::SetSelLength(int length) {
    const long start = Send(SCI_GETSELECTIONSTART);
    const long end = PositionOfIndex(IndexOfPosition(start) + length);
    Send(SCI_SETSEL, start, end);
}

// Rolls back the latest edit step. Text it put back comes back selected with the caret at its
// end; when it only took text away, the caret stands where that text began.
void TMemo::UnDo() {
    if (!Send(SCI_CANUNDO))
        return;
    undo_ = UndoTrace{};
    undo_.running = true;
    Send(SCI_UNDO);
    const UndoTrace trace = undo_;
    undo_ = UndoTrace{};
    if (trace.restoredEnd > trace.restoredStart) {
        Send(SCI_SETSEL, trace.restoredStart, trace.restoredEnd);
    } else if (trace.removedAt >= 0) {
        Send(SCI_GOTOPOS, trace.removedAt);
    }
}

// Follows the engine's changes while an undo runs, keeping the span of the text it put back.
// Each notice comes just before its change, so the changes so far are all applied.
void TMemo::NoteChange(int position, int modificationType, const char*, int length) {
    if (!undo_.running || !(modificationType & SC_PERFORMED_UNDO))
        return;
    long& start = undo_.restoredStart;
    long& end = undo_.restoredEnd;
    const long pos = position;
    const long len = length;
    if (modificationType & SC_MOD_BEFOREINSERT) {
        if (start < 0) {
            start = pos;
            end = pos + len;
            return;
        }
        if (pos <= start)
            start += len;
        if (pos <= end)
            end += len;
        start = std::min(start, pos);
        end = std::max(end, pos + len);
    } else if (modificationType & SC_MOD_BEFOREDELETE) {
        undo_.removedAt = pos;
        if (start < 0)
            return;
        const auto shift = [pos, len](long at) {
            if (at >= pos + len)
                return at - len;
            return std::min(at, pos);
        };
        start = shift(start);
        end = shift(end);
    }
}

void TMemo::CopyToClipboard() {
    const long start = Send(SCI_GETSELECTIONSTART);
    const long end = Send(SCI_GETSELECTIONEND);
    if (start == end)
        return;
    const auto* bytes =
        reinterpret_cast<const char*>(Send(SCI_GETRANGEPOINTER, start, end - start));
    QGuiApplication::clipboard()->setText(Utf8ToText(QByteArrayView(bytes, end - start)),
                                          QClipboard::Clipboard);
}

void TMemo::CutToClipboard() {
    CopyToClipboard();
    DeleteSelection();
}

// Replaces the selection (or inserts at the caret) with the clipboard's plain text, CR LF, CR
// and LF each made one LF; one edit step. Without text on the clipboard nothing changes.
void TMemo::PasteFromClipboard() {
    QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes = EncodeText(text, TextEncoding::Utf8);
    const long start = Send(SCI_GETSELECTIONSTART);
    const long end = Send(SCI_GETSELECTIONEND);
    Send(SCI_BEGINUNDOACTION);
    Send(SCI_SETTARGETRANGE, start, end);
    SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData());
    Send(SCI_ENDUNDOACTION);
    Send(SCI_GOTOPOS, start + bytes.size());
}

// Removes the selection as its own edit step; without a selection nothing changes.
void TMemo::DeleteSelection() {
    const long start = Send(SCI_GETSELECTIONSTART);
    const long end = Send(SCI_GETSELECTIONEND);
    if (start == end)
        return;
    // The action bracket keeps a one-character removal from joining a Delete-key run.
    Send(SCI_BEGINUNDOACTION);
    Send(SCI_DELETERANGE, start, end - start);
    Send(SCI_ENDUNDOACTION);
    Send(SCI_GOTOPOS, start);
}

void TMemo::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

// Replaces the whole text without an edit step. The history is emptied as well: its steps
// describe a text that is gone.
void TMemo::SetUtf8Text(const QByteArray& text) {
    Send(SCI_SETUNDOCOLLECTION, 0);
    Send(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.constData());
    Send(SCI_SETUNDOCOLLECTION, 1);
    Send(SCI_EMPTYUNDOBUFFER);
    Send(SCI_SETXOFFSET, 0);
    Send(SCI_SETSCROLLWIDTH, 1);
}

QByteArrayView TMemo::Utf8Text() const {
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(bytes, Send(SCI_GETLENGTH));
}

// ---- Keyboard, mouse and focus ----

// NOTE: Qt asks the focused widget through ShortcutOverride before it runs a window shortcut.
// Only the keys this area acts on are claimed, so the menu's Ctrl+Z, Ctrl+X, Ctrl+C, Ctrl+V,
// Ctrl+Delete and Ctrl+Shift+Z always reach the window.
bool TMemo::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers extra =
            key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (IsMemoCommandKey(*key) || (extra == Qt::NoModifier && IsTypedText(*key))) {
            key->accept();
        } else {
            key->ignore();
        }
        return true;
    }
    return QsciScintilla::event(e);
}

// Hands the engine only its kept commands and typed text; every other key, Tab among them, is
// left to the window.
void TMemo::keyPressEvent(QKeyEvent* e) {
    if (IsMemoCommandKey(*e)) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    if (!IsTypedText(*e)) {
        e->ignore();
        return;
    }
    if (e->text().front().isPrint()) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    // The engine's key path inserts printable characters only; a surrogate pair or a format
    // character goes in through the input-method path, which takes any text.
    QInputMethodEvent commit;
    commit.setCommitString(e->text());
    QsciScintilla::inputMethodEvent(&commit);
    e->accept();
}

// The engine keeps Tab for itself while editable; here Tab moves along the window's focus chain.
bool TMemo::focusNextPrevChild(bool next) {
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// The selection is shown only while the area has the focus.
void TMemo::focusInEvent(QFocusEvent* e) {
    QsciScintilla::focusInEvent(e);
    Send(SCI_HIDESELECTION, 0);
}

void TMemo::focusOutEvent(QFocusEvent* e) {
    QsciScintilla::focusOutEvent(e);
    Send(SCI_HIDESELECTION, 1);
}

// The engine's own menu offers redo and edits that bypass the window's handlers; there is none.
void TMemo::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
}

void TMemo::mousePressEvent(QMouseEvent* e) {
    QMouseEvent plain = PlainMouseEvent(*e);
    QsciScintilla::mousePressEvent(&plain);
    e->setAccepted(plain.isAccepted());
}

void TMemo::mouseMoveEvent(QMouseEvent* e) {
    QMouseEvent plain = PlainMouseEvent(*e);
    QsciScintilla::mouseMoveEvent(&plain);
    e->setAccepted(plain.isAccepted());
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* e) {
    QMouseEvent plain = PlainMouseEvent(*e);
    QsciScintilla::mouseDoubleClickEvent(&plain);
    e->setAccepted(plain.isAccepted());
}

// Input methods get the caret's line as the surrounding text; the engine would hand them the
// whole paragraph, which on a large file without blank lines is the whole text at every query.
QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query != Qt::ImSurroundingText && query != Qt::ImCursorPosition &&
        query != Qt::ImAnchorPosition) {
        return QsciScintilla::inputMethodQuery(query);
    }
    const long caret = Send(SCI_GETCURRENTPOS);
    const long line = Send(SCI_LINEFROMPOSITION, caret);
    const long lineStart = Send(SCI_POSITIONFROMLINE, line);
    const long lineEnd = Send(SCI_GETLINEENDPOSITION, line);
    if (query == Qt::ImSurroundingText) {
        const auto* bytes = reinterpret_cast<const char*>(
            Send(SCI_GETRANGEPOINTER, lineStart, lineEnd - lineStart));
        return Utf8ToText(QByteArrayView(bytes, lineEnd - lineStart));
    }
    long at = caret;
    if (query == Qt::ImAnchorPosition)
        at = std::clamp(Send(SCI_GETANCHOR), lineStart, lineEnd);
    return static_cast<int>(Send(SCI_COUNTCODEUNITS, lineStart, at));
}
