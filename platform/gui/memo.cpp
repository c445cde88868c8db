// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/memo.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "platform/gui/memo_keymap.h"
#include "platform/gui/memoaccessible.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/textcodec.h"
#include "platform/rtl/textlimit.h"

namespace {

constexpr long kUtf16 = QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16;
// Room the text buffer keeps beyond the text, so that typing rarely grows it.
constexpr long kRoomSlack = 1 << 20;

// UTF-16 code units of the UTF-8 character that starts with `lead`.
int Utf16UnitsOf(unsigned char lead) {
    return lead >= 0xF0 ? 2 : 1;
}

// Bytes the UTF-8 form of `text` can take at most.
long Utf8Room(const QString& text) {
    return 3 * static_cast<long>(text.size());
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

// Indicators that draw an input method's formats on its composition.
constexpr long kComposedBackground = QsciScintillaBase::INDIC_CONTAINER;
constexpr long kComposedText = QsciScintillaBase::INDIC_CONTAINER + 1;
constexpr long kComposedUnderline = QsciScintillaBase::INDIC_CONTAINER + 2;

// `color` as an indicator value that the indicator draws in (the engine's colours hold red in
// the low byte).
long IndicatorColour(const QColor& color) {
    return QsciScintillaBase::SC_INDICVALUEBIT | color.red() | color.green() << 8 |
           color.blue() << 16;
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

// A text too large for memory is a file that cannot be opened, told by the system's words.
void TMemoLines::LoadFromFile(const QString& fileName) {
    try {
        // Read and decode first: a failure leaves the text as it was.
        QByteArray text = ReadTextFile(fileName);
        memo_->SetUtf8Text(text);
    } catch (const std::bad_alloc&) {
        throw EFOpenError(FOpenErrorMessage(ExpandFileName(fileName), OsErrorText(ENOMEM)));
    } catch (const std::length_error&) {
        throw EFOpenError(FOpenErrorMessage(ExpandFileName(fileName), OsErrorText(ENOMEM)));
    }
}

// Only UTF-8 is ever written; the engine's own buffer goes out after the mark.
void TMemoLines::SaveToFile(const QString& fileName, TEncoding*) {
    try {
        WriteWholeFile(fileName, {ByteOrderMark(TextEncoding::Utf8), memo_->Utf8Text()});
    } catch (const std::bad_alloc&) {
        throw EFCreateError(FCreateErrorMessage(ExpandFileName(fileName), OsErrorText(ENOMEM)));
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
    InstallMemoKeymap(this);
    // NOTE: for every insertion or removal it is told of, the Qt layer counts the characters
    // from the start of the text up to the change (for accessibility) and copies the changed
    // text: a scan of megabytes per keystroke on a large file. Only the notices sent before a
    // change reach us; they carry the position and length UnDo needs.
    Send(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &TMemo::NoteChange);
    // NOTE: the engine sorts a composition's formats onto its own input-method indicators, and
    // draws each of them as the same plain underline, so the segment being converted does not
    // stand out. Those are hidden; MarkComposition draws the formats the input method sent.
    for (long indicator = INDIC_IME; indicator <= INDIC_IME_MAX; ++indicator)
        Send(SCI_INDICSETSTYLE, indicator, INDIC_HIDDEN);
    Send(SCI_INDICSETSTYLE, kComposedBackground, INDIC_FULLBOX);
    Send(SCI_INDICSETUNDER, kComposedBackground, 1);
    Send(SCI_INDICSETALPHA, kComposedBackground, SC_ALPHA_OPAQUE);
    Send(SCI_INDICSETOUTLINEALPHA, kComposedBackground, SC_ALPHA_OPAQUE);
    Send(SCI_INDICSETSTYLE, kComposedText, INDIC_TEXTFORE);
    Send(SCI_INDICSETSTYLE, kComposedUnderline, INDIC_COMPOSITIONTHIN);
    // Each range is drawn in the colour its value holds.
    for (const long indicator : {kComposedBackground, kComposedText, kComposedUnderline})
        Send(SCI_INDICSETFLAGS, indicator, SC_INDICFLAG_VALUEBEFORE);
    // NOTE: nothing colours this text, so the engine would count it as never styled and move its
    // style clock on at every paint; that sends the kept layout of the caret line to be checked
    // against the text again, character by character: a pass over the whole line at every caret
    // blink. The text is told styled to its end whenever the engine asks.
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, &TMemo::MarkTextStyled);
    SetUtf8Text(QByteArray());
    new TMemoAccessEvents(this);
    focusObjectWatch_ =
        connect(qApp, &QGuiApplication::focusObjectChanged, this, &TMemo::RecheckInputMethod);
}

// The base classes' destructors move the focus away and so announce a new focus object, while
// the connection (undone by QObject's) still stands and this object is no TMemo any more.
TMemo::~TMemo() {
    disconnect(focusObjectWatch_);
}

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
    CommitComposition();
    EnsureEditable();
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
    CommitComposition();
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
    CommitComposition();
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    Send(SCI_GOTOPOS, ReplaceRange(Send(SCI_GETSELECTIONSTART), Send(SCI_GETSELECTIONEND), text));
}

long TMemo::ReplaceRange(long start, long end, QString text) {
    EnsureEditable();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes = EncodeText(text, TextEncoding::Utf8);
    ReserveRoom(static_cast<long>(bytes.size()), end - start);
    const long lengthBefore = Send(SCI_GETLENGTH);
    // The selection's text, to put back should the insertion after its removal fail.
    const QByteArray replaced(
        reinterpret_cast<const char*>(Send(SCI_GETRANGEPOINTER, start, end - start)), end - start);
    Send(SCI_BEGINUNDOACTION);
    Send(SCI_SETTARGETRANGE, start, end);
    try {
        SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData());
    } catch (...) {
        Send(SCI_ENDUNDOACTION);
        RecoverFromFailedEdit();
        if (Send(SCI_GETLENGTH) == lengthBefore - replaced.size()) {
            Send(SCI_SETUNDOCOLLECTION, 0);
            SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(start), replaced.constData());
            Send(SCI_SETUNDOCOLLECTION, 1);
            Send(SCI_SETSEL, start, end);
        }
        throw;
    }
    Send(SCI_ENDUNDOACTION);
    return start + static_cast<long>(bytes.size());
}

// Removes the selection as its own edit step; without a selection nothing changes.
void TMemo::DeleteSelection() {
    CommitComposition();
    EnsureEditable();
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
// describe a text that is gone. On failure the old text comes back whole: caret, selection,
// scroll position and history with it.
// NOTE: the new text is built in a document of its own and shown only once it is whole. The
// engine cannot be trusted with a failure inside an edit of a shown document (it raises its
// gap length before it allocates, and an edit that throws leaves the document refusing edits);
// a new document that fails is simply dropped. QsciScintilla's own QsciDocument keeps pointing
// at the first document; it only reads that pointer in setDocument(), which is never used.
void TMemo::SetUtf8Text(const QByteArray& text) {
    // None yet while the area is being made.
    TMemoAccessEvents* const events = TMemoAccessEvents::Of(this);
    if (events)
        events->ReplacingAll();
    const ViewState kept = SaveView();
    const long keptRoom = room_;
    void* const old = SendScintillaPtrResult(SCI_GETDOCPOINTER);
    // Without style bytes: no lexer colours this text, and a jump's first edit moves half the
    // bytes.
    void* const fresh =
        reinterpret_cast<void*>(Send(SCI_CREATEDOCUMENT, 0, SC_DOCUMENTOPTION_STYLES_NONE));
    SendScintilla(SCI_ADDREFDOCUMENT, 0, old);
    bool freshHeld = true;
    try {
        SendScintilla(SCI_SETDOCPOINTER, 0, fresh);
        SendScintilla(SCI_RELEASEDOCUMENT, 0, fresh);
        freshHeld = false;
        // Code page, line breaks, history and the line index belong to the document.
        setUtf8(true);
        DropByteMarks();
        setEolMode(EolUnix);
        Send(SCI_SETUNDOCOLLECTION, 0);
        room_ = static_cast<long>(text.size()) + kRoomSlack;
        Send(SCI_ALLOCATE, room_);
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.constData());
        // Positions are converted through this index, so no conversion scans the whole text.
        // Built once the text is in: one pass, rather than kept up to date line by line.
        Send(SCI_ALLOCATELINECHARACTERINDEX, kUtf16);
        Send(SCI_SETUNDOCOLLECTION, 1);
    } catch (...) {
        SendScintilla(SCI_SETDOCPOINTER, 0, old);
        DropByteMarks();
        if (freshHeld)
            SendScintilla(SCI_RELEASEDOCUMENT, 0, fresh);
        SendScintilla(SCI_RELEASEDOCUMENT, 0, old);
        room_ = keptRoom;
        RestoreView(kept);
        if (events)
            events->ReplacedAll(false);
        throw;
    }
    SendScintilla(SCI_RELEASEDOCUMENT, 0, old);
    Send(SCI_SETXOFFSET, 0);
    Send(SCI_SETSCROLLWIDTH, 1);
    if (events)
        events->ReplacedAll(true);
}

void TMemo::MarkTextStyled() {
    Send(SCI_STARTSTYLING, Send(SCI_GETLENGTH));
}

// NOTE: in UTF-8 the engine marks each byte that is not part of a well-formed character with its
// hexadecimal code, and so looks every character from U+0080 up in its table of marks whenever
// it draws the line. The text here is always well-formed UTF-8 (the codec lets nothing else in),
// so those marks go; the marks of control characters stay. The engine sets them again with every
// document it is given.
void TMemo::DropByteMarks() {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char single[] = {static_cast<char>(byte), '\0'};
        SendScintilla(SCI_CLEARREPRESENTATION, single, nullptr);
    }
}

// NOTE: an edit that fails inside the engine leaves its document refusing every later edit and
// undo (its nesting count stays raised), and its history may name a change that never happened.
// When that is so, the text moves to a new document of its own, without a history.
void TMemo::RecoverFromFailedEdit() noexcept {
    try {
        const long length = Send(SCI_GETLENGTH);
        Send(SCI_SETUNDOCOLLECTION, 0);
        SendScintilla(SCI_APPENDTEXT, 1UL, " ");
        const bool refuses = Send(SCI_GETLENGTH) == length;
        if (!refuses)
            Send(SCI_DELETERANGE, length, 1);
        Send(SCI_SETUNDOCOLLECTION, 1);
        editsRefused_ = refuses;
        if (!refuses)
            return;
        const ViewState kept = SaveView();
        SetUtf8Text(Utf8Text().toByteArray());
        RestoreView(kept);
        editsRefused_ = false;
    } catch (...) {
        // Without memory nothing more can be done now; the next edit tries again.
        editsRefused_ = true;
    }
}

// Gives a document left refusing edits its new document before the next edit.
void TMemo::EnsureEditable() noexcept {
    if (editsRefused_)
        RecoverFromFailedEdit();
}

TMemo::ViewState TMemo::SaveView() const {
    return {Send(SCI_GETANCHOR), Send(SCI_GETCURRENTPOS), Send(SCI_GETFIRSTVISIBLELINE),
            Send(SCI_GETXOFFSET)};
}

void TMemo::RestoreView(const ViewState& view) {
    Send(SCI_SETSEL, view.anchor, view.caret);
    Send(SCI_SETFIRSTVISIBLELINE, view.firstLine);
    Send(SCI_SETXOFFSET, view.xOffset);
}

// Grows the text buffer ahead of an edit that adds `bytes` and keeps `removed` bytes for undo,
// where a failure still changes nothing (see SetUtf8Text). Raises std::bad_alloc, also when the
// text would outgrow the largest text the area holds.
void TMemo::ReserveRoom(long bytes, long removed) {
    const long needed = Send(SCI_GETLENGTH) + bytes;
    if (bytes > 0 && needed > LargestText())
        throw std::bad_alloc();
    if (needed < room_)
        return;
    const long grown = needed + std::max(kRoomSlack, needed / 8);
    // The engine needs the grown buffer while the old one lives, and copies of the edit's text
    // for its history: make sure that much can be had before it is asked.
    void* probe = ::operator new(static_cast<std::size_t>(grown + bytes + removed), std::nothrow);
    if (!probe)
        throw std::bad_alloc();
    ::operator delete(probe);
    Send(SCI_ALLOCATE, grown);
    room_ = grown;
}

QByteArrayView TMemo::Utf8Text() const {
    const auto* bytes = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(bytes, Send(SCI_GETLENGTH));
}

// ---- Keyboard, mouse and focus ----

// Hands the engine only its kept commands and typed text; every other key, Tab among them, is
// left to the window. An edit that cannot get its memory leaves the text as it was: no
// exception may leave an event handler.
void TMemo::keyPressEvent(QKeyEvent* e) {
    EnsureEditable();
    const bool command = IsMemoCommandKey(*e);
    const bool typed = !command && IsTypedText(*e);
    // A key that the input method passed on acts on the text: the composition ends first.
    if (command || typed)
        CommitComposition();
    if (command) {
        try {
            // Return is the one kept command that adds text, a byte.
            const bool addsText = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
            ReserveRoom(addsText ? 1 : 0, 0);
            QsciScintilla::keyPressEvent(e);
        } catch (const std::exception&) {
            RecoverFromFailedEdit();
            e->accept();
        }
        return;
    }
    if (!typed) {
        e->ignore();
        return;
    }
    try {
        ReserveRoom(Utf8Room(e->text()), 0);
        if (e->text().front().isPrint()) {
            QsciScintilla::keyPressEvent(e);
            return;
        }
        // The engine's key path inserts printable characters only; a surrogate pair or a format
        // character goes in through the input-method path, which takes any text.
        QInputMethodEvent commit;
        commit.setCommitString(e->text());
        QsciScintilla::inputMethodEvent(&commit);
    } catch (const std::exception&) {
        RecoverFromFailedEdit();
    }
    e->accept();
}

// Text from an input method goes into the engine as typing does, with the same guard. A
// composition shows the formats the input method gives it; committed over the selection it
// replaced, it forms one step with that selection's removal, as typing over a selection does.
void TMemo::inputMethodEvent(QInputMethodEvent* e) {
    EnsureEditable();
    try {
        const QString& commit = e->commitString();
        const QString& preedit = e->preeditString();
        ReserveRoom(Utf8Room(commit) + Utf8Room(preedit), 0);
        const bool composing = commit.isEmpty() && !preedit.isEmpty();
        if (composing && !composition_.active) {
            // The engine removes the selection, as a step of its own, and composes in its place.
            const long start = Send(SCI_GETSELECTIONSTART);
            const long end = Send(SCI_GETSELECTIONEND);
            composition_.start = start;
            composition_.replacedAt = end > start ? start : -1;
            composition_.replaced = QByteArray(
                reinterpret_cast<const char*>(Send(SCI_GETRANGEPOINTER, start, end - start)),
                end - start);
        }
        if (commit.isEmpty() || !CommitOverReplaced(commit))
            QsciScintilla::inputMethodEvent(e);
        // The engine shows no composition that comes with a commit.
        if (composing) {
            composition_.active = true;
            composition_.text = preedit;
            MarkComposition(e->attributes());
        } else {
            composition_ = Composition{};
        }
    } catch (const std::exception&) {
        RecoverFromFailedEdit();
        e->accept();
    }
}

// Takes back the removal of the selection that the composition replaced, then puts `text` in
// its place as one step. False, with the text as it was, when the composition replaced no
// selection or the history no longer ends with its removal.
bool TMemo::CommitOverReplaced(const QString& text) {
    if (!composition_.active || composition_.replacedAt < 0)
        return false;
    QInputMethodEvent takeOff;  // an empty composition takes the shown one off the text
    QsciScintilla::inputMethodEvent(&takeOff);
    const long at = composition_.replacedAt;
    const QByteArray& replaced = composition_.replaced;
    const long length = Send(SCI_GETLENGTH);
    if (!Send(SCI_CANUNDO))
        return false;
    Send(SCI_UNDO);
    const bool restored =
        Send(SCI_GETLENGTH) == length + replaced.size() &&
        QByteArrayView(
            reinterpret_cast<const char*>(Send(SCI_GETRANGEPOINTER, at, replaced.size())),
            replaced.size()) == replaced;
    if (!restored) {
        Send(SCI_REDO);
        Send(SCI_GOTOPOS, composition_.start);
        return false;
    }
    try {
        Send(SCI_GOTOPOS, ReplaceRange(at, at + replaced.size(), text));
    } catch (...) {
        Send(SCI_REDO);
        throw;
    }
    return true;
}

// Draws the composition's formats over it: a background as a box under its characters, a text
// colour, and any kind of underline as one thin line, in the format's colours.
void TMemo::MarkComposition(const QList<QInputMethodEvent::Attribute>& attributes) {
    const QString& text = composition_.text;
    const QByteArray bytes = text.toUtf8();
    const long start = composition_.start;
    if (start + bytes.size() > Send(SCI_GETLENGTH))
        return;
    const auto* shown =
        reinterpret_cast<const char*>(Send(SCI_GETRANGEPOINTER, start, bytes.size()));
    if (QByteArrayView(shown, bytes.size()) != QByteArrayView(bytes))
        return;
    const auto fill = [this](long indicator, long colour, long from, long length) {
        Send(SCI_SETINDICATORCURRENT, indicator);
        Send(SCI_SETINDICATORVALUE, colour);
        Send(SCI_INDICATORFILLRANGE, from, length);
    };
    const long textColour = IndicatorColour(color());
    for (const QInputMethodEvent::Attribute& attribute : attributes) {
        if (attribute.type != QInputMethodEvent::TextFormat)
            continue;
        const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
        const int first = std::clamp(attribute.start, 0, static_cast<int>(text.size()));
        const int last =
            std::clamp(attribute.start + attribute.length, first, static_cast<int>(text.size()));
        const long from = start + text.left(first).toUtf8().size();
        const long length = text.mid(first, last - first).toUtf8().size();
        if (length == 0)
            continue;
        if (format.hasProperty(QTextFormat::BackgroundBrush))
            fill(kComposedBackground, IndicatorColour(format.background().color()), from, length);
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            fill(kComposedText, IndicatorColour(format.foreground().color()), from, length);
        if (format.underlineStyle() != QTextCharFormat::NoUnderline) {
            const QColor underline = format.underlineColor();
            fill(kComposedUnderline, underline.isValid() ? IndicatorColour(underline) : textColour,
                 from, length);
        }
    }
}

// A composition is left where it stands: committed by the input method, or else as shown.
void TMemo::CommitComposition() {
    if (!composition_.active)
        return;
    QGuiApplication::inputMethod()->commit();
    if (!composition_.active)
        return;
    const QString shown = composition_.text;
    QGuiApplication::inputMethod()->reset();
    QInputMethodEvent commit;
    commit.setCommitString(shown);
    inputMethodEvent(&commit);
}

// NOTE: a dialog's window, destroyed after the window manager has activated the main window
// again, still announces "no focus object" on its way out (QWidget's destructor clears its
// focus), and Qt 6.4 takes that for the whole application's: it stops handing keys to the input
// method (ibus passes them through as plain letters) while this area keeps the focus, until the
// focus moves again. Whether the dialog is gone before the activation is a race. A wrong
// announcement makes Qt ask this area again.
void TMemo::RecheckInputMethod(QObject* announced) {
    if (announced != this && QGuiApplication::focusObject() == this)
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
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

// A press ends a composition where it stands before the caret moves, as Qt's text fields do.
void TMemo::mousePressEvent(QMouseEvent* e) {
    CommitComposition();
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
