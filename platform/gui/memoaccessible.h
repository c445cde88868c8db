// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

class TMemo;

// The text area as assistive technology sees it: text, caret and selection in UTF-16 offsets.
// Every offset goes through the engine's UTF-16 line index, so no call walks the text from its
// start (the engine's own accessible object counts characters from the start on every caret
// move).
class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
  public:
    explicit TMemoAccessible(TMemo* memo);

    // Makes every text area's accessible object one of these. Must run before the first query
    // for a text area, as Qt keeps the first object it made for a widget.
    static void InstallFactory();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

  private:
    enum class Side { Before, At, After };

    TMemo* Memo() const;
    std::pair<int, int> PieceAt(int index, QAccessible::TextBoundaryType boundaryType) const;
    QString Boundary(Side side, int offset, QAccessible::TextBoundaryType boundaryType,
                     int* startOffset, int* endOffset) const;
};

// Tells assistive technology of the text area's caret, selection and edits, each at the cost of
// one line; does nothing while none is listening.
class TMemoAccessEvents : public QObject {
    Q_OBJECT

  public:
    explicit TMemoAccessEvents(TMemo* memo);

    // The events of `memo`, made by its constructor.
    static TMemoAccessEvents* Of(TMemo* memo);

    // Reports the change still waiting: the engine tells of each change before it makes it.
    void Flush();

    // Bracket a replacement of the whole text by a new document, of which the engine's notices
    // tell nothing a listener can use. The first reports the change still waiting and keeps the
    // text that goes, only while someone listens; the second reports it gone and the new text
    // in once `replaced`, and forgets it when the replacement failed and the text is as it was.
    // Without memory for the copy, the replacement goes unreported.
    void ReplacingAll();
    void ReplacedAll(bool replaced);

  private:
    // A change told of but not yet reported; offsets in UTF-16 units, engine positions in bytes.
    // A replacement holds the text removed and the length of the text put in its place.
    struct Pending {
        enum { None, Insert, Remove, Replace } kind = None;
        int index = 0;
        long position = 0;
        long length = 0;
        QString removed;
    };

    void OnModified(int position, int modificationType, const char* text, int length);
    void OnUpdateUi(int updated);
    void QueueFlush();

    TMemo* memo_;
    Pending pending_;
    bool flushQueued_ = false;
    bool replacing_ = false;
    std::optional<QString> gone_;  // the text a replacement removes, kept while someone listens
    int caret_ = -1;
    int anchor_ = -1;
};
