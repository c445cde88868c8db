// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/memoaccessible.h"

#include <QMetaObject>
#include <QRect>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "platform/gui/memo.h"
#include "platform/rtl/textcodec.h"

namespace {

using Sci = QsciScintillaBase;

long Send(const TMemo* memo, unsigned int message, long wParam = 0, long lParam = 0) {
    return memo->SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

// The text between engine positions `start` and `end`.
QString TextBetween(const TMemo* memo, long start, long end) {
    const auto* bytes =
        reinterpret_cast<const char*>(Send(memo, Sci::SCI_GETRANGEPOINTER, start, end - start));
    return Utf8ToText(QByteArrayView(bytes, end - start));
}

// The piece of `line` (one line, its LF included) that holds `at`: a character (grapheme), or
// the run of a word or sentence or of what lies between two of them, as Qt's boundary finder
// cuts the line.
std::pair<int, int> PieceOfLine(const QString& line, QAccessible::TextBoundaryType type, int at) {
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
        return {0, static_cast<int>(line.size())};
    QTextBoundaryFinder::BoundaryType kind = QTextBoundaryFinder::Grapheme;
    if (type == QAccessible::WordBoundary)
        kind = QTextBoundaryFinder::Word;
    else if (type == QAccessible::SentenceBoundary)
        kind = QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(kind, line);
    const auto isEdge = [&finder, kind] {
        return kind == QTextBoundaryFinder::Grapheme ||
               (finder.boundaryReasons() &
                (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
    };
    const int size = static_cast<int>(line.size());
    finder.setPosition(at);
    int start = at;
    if (!finder.isAtBoundary() || !isEdge()) {
        do {
            start = static_cast<int>(finder.toPreviousBoundary());
        } while (start > 0 && !isEdge());
        start = std::max(start, 0);
        finder.setPosition(start);
    }
    int end = start;
    do {
        end = static_cast<int>(finder.toNextBoundary());
    } while (end > 0 && end < size && !isEdge());
    if (end < 0)
        end = size;
    return {start, end};
}

QAccessibleInterface* MemoFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TMemo::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new TMemoAccessible(static_cast<TMemo*>(object));
    }
    return nullptr;
}

}  // namespace

// ---- Accessible object ----

TMemoAccessible::TMemoAccessible(TMemo* memo)
    : QAccessibleWidget(memo, QAccessible::EditableText) {}

void TMemoAccessible::InstallFactory() {
    QAccessible::installFactory(MemoFactory);
}

TMemo* TMemoAccessible::Memo() const {
    return static_cast<TMemo*>(widget());
}

void* TMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TMemoAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    if (Send(Memo(), Sci::SCI_GETREADONLY))
        state.readOnly = true;
    else
        state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

// As Qt's text edits: the value is the whole text.
QString TMemoAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value)
        return Memo()->Text();
    return QAccessibleWidget::text(type);
}

void TMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    *startOffset =
        static_cast<int>(Memo()->IndexOfPosition(Send(Memo(), Sci::SCI_GETSELECTIONSTART)));
    *endOffset = static_cast<int>(Memo()->IndexOfPosition(Send(Memo(), Sci::SCI_GETSELECTIONEND)));
}

int TMemoAccessible::selectionCount() const {
    return Send(Memo(), Sci::SCI_GETSELECTIONEMPTY) ? 0 : 1;
}

void TMemoAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

// The caret stays where it is.
void TMemoAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        Send(Memo(), Sci::SCI_SETEMPTYSELECTION, Send(Memo(), Sci::SCI_GETCURRENTPOS));
}

// The caret goes to `endOffset`, as in Qt's text edits.
void TMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0)
        return;
    Send(Memo(), Sci::SCI_SETSEL, Memo()->PositionOfIndex(startOffset),
         Memo()->PositionOfIndex(endOffset));
}

int TMemoAccessible::cursorPosition() const {
    return static_cast<int>(Memo()->IndexOfPosition(Send(Memo(), Sci::SCI_GETCURRENTPOS)));
}

void TMemoAccessible::setCursorPosition(int position) {
    Memo()->SetSelStart(position);
}

// An end of -1 stands for the end of the text.
QString TMemoAccessible::text(int startOffset, int endOffset) const {
    if (endOffset == -1)
        endOffset = characterCount();
    const long start = Memo()->PositionOfIndex(std::min(startOffset, endOffset));
    const long end = Memo()->PositionOfIndex(std::max(startOffset, endOffset));
    return TextBetween(Memo(), start, end);
}

QString TMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int* startOffset, int* endOffset) const {
    return Boundary(Side::Before, offset, boundaryType, startOffset, endOffset);
}

QString TMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    return Boundary(Side::After, offset, boundaryType, startOffset, endOffset);
}

QString TMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                      int* startOffset, int* endOffset) const {
    return Boundary(Side::At, offset, boundaryType, startOffset, endOffset);
}

// The piece of the text that holds UTF-16 index `index` (below the text's length), in indices;
// only the line of `index` is read.
std::pair<int, int> TMemoAccessible::PieceAt(int index,
                                             QAccessible::TextBoundaryType boundaryType) const {
    const TMemo* memo = Memo();
    const long line = Send(memo, Sci::SCI_LINEFROMPOSITION, memo->PositionOfIndex(index));
    const long from = Send(memo, Sci::SCI_POSITIONFROMLINE, line);
    const long to = Send(memo, Sci::SCI_POSITIONFROMLINE, line + 1);
    const int base = static_cast<int>(memo->IndexOfPosition(from));
    const auto [start, end] = PieceOfLine(TextBetween(memo, from, to), boundaryType, index - base);
    return {base + start, base + end};
}

// Pieces never reach across the start of a line, so each answer reads one or two lines. The end
// of the text holds no character, word or sentence: there they are the empty piece at the end,
// as in Qt's own text edits. It belongs to the last line, which may be empty.
QString TMemoAccessible::Boundary(Side side, int offset, QAccessible::TextBoundaryType boundaryType,
                                  int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count)
        return {};
    if (boundaryType == QAccessible::NoBoundary) {
        if (side != Side::At)
            return {};
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    }
    std::pair<int, int> here{count, count};
    if (offset < count) {
        here = PieceAt(offset, boundaryType);
    } else if (boundaryType == QAccessible::LineBoundary ||
               boundaryType == QAccessible::ParagraphBoundary) {
        const TMemo* memo = Memo();
        const long last = Send(memo, Sci::SCI_GETLINECOUNT) - 1;
        here.first =
            static_cast<int>(memo->IndexOfPosition(Send(memo, Sci::SCI_POSITIONFROMLINE, last)));
    }
    std::pair<int, int> piece = here;
    if (side == Side::Before) {
        if (here.first == 0)
            return {};
        piece = PieceAt(here.first - 1, boundaryType);
    } else if (side == Side::After) {
        if (here.second >= count)
            return {};
        piece = PieceAt(here.second, boundaryType);
    }
    *startOffset = piece.first;
    *endOffset = piece.second;
    return text(piece.first, piece.second);
}

int TMemoAccessible::characterCount() const {
    return Memo()->TextLength();
}

QRect TMemoAccessible::characterRect(int offset) const {
    const TMemo* memo = Memo();
    const long position = memo->PositionOfIndex(offset);
    const long line = Send(memo, Sci::SCI_LINEFROMPOSITION, position);
    const long x = Send(memo, Sci::SCI_POINTXFROMPOSITION, 0, position);
    const long y = Send(memo, Sci::SCI_POINTYFROMPOSITION, 0, position);
    const long next = Send(memo, Sci::SCI_POSITIONAFTER, position);
    long width = 0;
    if (next > position && Send(memo, Sci::SCI_LINEFROMPOSITION, next) == line)
        width = Send(memo, Sci::SCI_POINTXFROMPOSITION, 0, next) - x;
    const long height = Send(memo, Sci::SCI_TEXTHEIGHT, line);
    QRect rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
               static_cast<int>(height));
    rect.moveTo(memo->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

int TMemoAccessible::offsetAtPoint(const QPoint& point) const {
    const TMemo* memo = Memo();
    const QPoint at = memo->viewport()->mapFromGlobal(point);
    // The character under the point, not the boundary nearest to it.
    const long position = Send(memo, Sci::SCI_CHARPOSITIONFROMPOINTCLOSE, at.x(), at.y());
    return position < 0 ? -1 : static_cast<int>(memo->IndexOfPosition(position));
}

void TMemoAccessible::scrollToSubstring(int startIndex, int endIndex) {
    Send(Memo(), Sci::SCI_SCROLLRANGE, Memo()->PositionOfIndex(endIndex),
         Memo()->PositionOfIndex(startIndex));
}

// Plain text: no run of text looks different from the rest.
QString TMemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = offset;
    return {};
}

void TMemoAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void TMemoAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

// One edit step; line breaks become LF as in a paste. An edit without room changes nothing: the
// interface has no way to report it, and no failure may reach the toolkit.
void TMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    TMemo* memo = Memo();
    const long start = memo->PositionOfIndex(std::min(startOffset, endOffset));
    const long end = memo->PositionOfIndex(std::max(startOffset, endOffset));
    try {
        memo->ReplaceRange(start, end, text);
    } catch (const std::exception&) {
    }
    TMemoAccessEvents::Of(memo)->Flush();
}

// ---- Events ----

// NOTE: QScintilla's own hooks count characters from the start of the text for every insertion
// and removal notice it passes on, whether or not anyone listens; the text area's event mask
// keeps those notices away, so the changes are followed here from the notices sent before them.
TMemoAccessEvents::TMemoAccessEvents(TMemo* memo) : QObject(memo), memo_(memo) {
    connect(memo, &QsciScintillaBase::SCN_MODIFIED, this, &TMemoAccessEvents::OnModified);
    connect(memo, &QsciScintillaBase::SCN_UPDATEUI, this, &TMemoAccessEvents::OnUpdateUi);
}

TMemoAccessEvents* TMemoAccessEvents::Of(TMemo* memo) {
    return memo->findChild<TMemoAccessEvents*>(QString(), Qt::FindDirectChildrenOnly);
}

// Without memory for the text of a change, the change goes unreported.
void TMemoAccessEvents::Flush() {
    Pending change = std::exchange(pending_, Pending{});
    if (change.kind == Pending::None || !QAccessible::isActive())
        return;
    try {
        if (change.kind == Pending::Insert) {
            QAccessibleTextInsertEvent event(
                memo_, change.index,
                TextBetween(memo_, change.position, change.position + change.length));
            QAccessible::updateAccessibility(&event);
        } else if (change.kind == Pending::Remove) {
            QAccessibleTextRemoveEvent event(memo_, change.index, change.removed);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(memo_, change.index, change.removed,
                                             TextBetween(memo_, 0, change.length));
            QAccessible::updateAccessibility(&event);
        }
    } catch (const std::bad_alloc&) {
    }
}

void TMemoAccessEvents::QueueFlush() {
    if (flushQueued_)
        return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushQueued_ = false;
            Flush();
        },
        Qt::QueuedConnection);
}

void TMemoAccessEvents::ReplacingAll() {
    Flush();
    replacing_ = true;
    gone_.reset();
    if (!QAccessible::isActive())
        return;
    try {
        gone_ = memo_->Text();
    } catch (const std::bad_alloc&) {
    }
}

// Told as Qt's own text edits tell of a new text: an insertion into an empty text, a removal
// that leaves none, or else one update. It waits like any change, so the new text is decoded
// once the replacement is done with.
void TMemoAccessEvents::ReplacedAll(bool replaced) {
    replacing_ = false;
    std::optional<QString> gone = std::exchange(gone_, std::nullopt);
    if (!replaced || !gone || !QAccessible::isActive())
        return;
    Pending change;
    change.removed = std::move(*gone);
    change.length = Send(memo_, Sci::SCI_GETLENGTH);
    if (change.removed.isEmpty() && change.length == 0)
        return;
    if (change.removed.isEmpty())
        change.kind = Pending::Insert;
    else if (change.length == 0)
        change.kind = Pending::Remove;
    else
        change.kind = Pending::Replace;
    pending_ = std::move(change);
    QueueFlush();
}

// Each notice comes before its change and after the one before it is made: the change told of
// last time is reported now, so listeners see the text it left. The notices of a replacement
// of the whole text describe a document that is not yet shown, and are left out.
void TMemoAccessEvents::OnModified(int position, int modificationType, const char*, int length) {
    if (replacing_)
        return;
    if (!QAccessible::isActive()) {
        pending_ = Pending{};
        return;
    }
    Flush();
    if (!(modificationType & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)))
        return;
    pending_.index = static_cast<int>(memo_->IndexOfPosition(position));
    pending_.position = position;
    pending_.length = length;
    if (modificationType & Sci::SC_MOD_BEFOREINSERT) {
        pending_.kind = Pending::Insert;
    } else {
        pending_.kind = Pending::Remove;
        pending_.removed = TextBetween(memo_, position, position + length);
    }
    QueueFlush();
}

// The engine tells of caret and selection moves once per repaint.
void TMemoAccessEvents::OnUpdateUi(int) {
    if (!QAccessible::isActive())
        return;
    Flush();
    const int caret = static_cast<int>(memo_->IndexOfPosition(Send(memo_, Sci::SCI_GETCURRENTPOS)));
    const int anchor = static_cast<int>(memo_->IndexOfPosition(Send(memo_, Sci::SCI_GETANCHOR)));
    const bool hadSelection = caret_ != anchor_;
    const bool selectionMoved = caret != caret_ || anchor != anchor_;
    const bool caretMoved = caret != caret_;
    caret_ = caret;
    anchor_ = anchor;
    if (caretMoved) {
        QAccessibleTextCursorEvent event(memo_, caret);
        QAccessible::updateAccessibility(&event);
    }
    if (selectionMoved && (hadSelection || caret != anchor)) {
        QAccessibleTextSelectionEvent event(memo_, anchor, caret);
        QAccessible::updateAccessibility(&event);
    }
}
