// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qsci/qsciscintilla.h>
#include <QByteArray>
#include <QByteArrayView>
#include <QInputMethodEvent>
#include <QList>
#include <QString>
#include <QVariant>

class TEncoding;
class TMemo;

// The text area's lines. The engine holds them as one UTF-8 text joined by LF.
class TMemoLines {
  public:
    explicit TMemoLines(TMemo* memo) : memo_(memo) {}

    // Removes every line; no edit step; the caret is kept where it can be.
    void Clear();
    // Reads and decodes the whole file first, then replaces the text (no edit step).
    // Raises EFOpenError (also when the text does not fit in memory); on failure the text,
    // caret, selection and edit history are unchanged.
    void LoadFromFile(const QString& fileName);
    // Writes the UTF-8 mark and the whole text; `encoding` is always UTF-8. Raises
    // EFCreateError / EWriteError.
    void SaveToFile(const QString& fileName, TEncoding* encoding);
    // The lines joined by LF, none after the last.
    QString Text() const;
    int Count() const;

  private:
    TMemo* memo_;
};

// Multi-line plain text area over the Scintilla engine. Positions and lengths are counted in
// UTF-16 code units, a line break one.
class TMemo : public QsciScintilla {
    Q_OBJECT

  public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    TMemoLines* Lines() { return &lines_; }
    QString Text() const;
    int TextLength() const;  // UTF-16 code units

    int SelStart() const;
    void SetSelStart(int index);  // moves the caret there, nothing selected
    int SelLength() const;
    void SetSelLength(int length);

    // Each edit operation first settles a composition in progress (CommitComposition), so that
    // it acts on the text that is shown and the input method holds nothing more.
    void UnDo();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();
    void DeleteSelection();
    // Replaces engine positions [start, end) with `text`, CR LF and CR each made LF, as one edit
    // step, and gives the position after the new text. Raises std::bad_alloc, with the text as
    // it was, when memory or the largest text the area holds does not allow it.
    long ReplaceRange(long start, long end, QString text);

    void SetFocus();
    // Settles a composition in progress where it stands, before something else acts on the
    // text: the input method is asked to commit it; one that does not is told to drop it, and
    // the text it showed goes in as typed.
    void CommitComposition();

    // Replaces the whole text with UTF-8 `text` (LF breaks) without recording an edit step;
    // assistive technology hears of the old text removed and the new one inserted. Raises
    // std::bad_alloc (or the engine's failure) with everything as it was.
    void SetUtf8Text(const QByteArray& text);
    // The engine's own UTF-8 buffer (no copy while the text is not changed).
    QByteArrayView Utf8Text() const;

    // Engine (UTF-8 byte) positions and UTF-16 indices, converted through the line index: each
    // conversion reads one line, never the text before it.
    long IndexOfPosition(long position) const;
    long PositionOfIndex(long index) const;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  private:
    // What an undo put back and took away, in engine (byte) positions, while it runs.
    struct UndoTrace {
        bool running = false;
        long restoredStart = -1;
        long restoredEnd = -1;
        long removedAt = -1;
    };

    // An input method's composition, which the engine shows as text outside the history.
    struct Composition {
        bool active = false;
        QString text;          // as shown
        long start = 0;        // engine position of its first byte
        long replacedAt = -1;  // where the selection it replaced stood, when it replaced one
        QByteArray replaced;   // that selection's bytes, removed as a step of its own
    };

    // Where the caret, the selection and the scrolling stand.
    struct ViewState {
        long anchor;
        long caret;
        long firstLine;
        long xOffset;
    };

    long Send(unsigned int message, long wParam = 0, long lParam = 0) const;
    ViewState SaveView() const;
    void RestoreView(const ViewState& view);
    void ReserveRoom(long bytes, long removed);
    void RecoverFromFailedEdit() noexcept;
    void EnsureEditable() noexcept;
    long Utf16Length() const;
    void MarkTextStyled();
    void DropByteMarks();
    void NoteChange(int position, int modificationType, const char* text, int length);
    bool CommitOverReplaced(const QString& text);
    void MarkComposition(const QList<QInputMethodEvent::Attribute>& attributes);
    // Makes the input method take keys again when the application was told of another focus
    // object while this area still has the focus.
    void RecheckInputMethod(QObject* announced);

    TMemoLines lines_{this};
    UndoTrace undo_;
    Composition composition_;
    long room_ = 0;              // the text buffer holds at least this many bytes
    bool editsRefused_ = false;  // a failed edit left the document refusing edits
    QMetaObject::Connection focusObjectWatch_;
};
