// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QMetaMethod>
#include <QRect>
#include <QTimer>

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Base of the application's windows: the frame geometry the settings keep, the close sequence
// with its close-query and close events, and the binding of stored handler names to methods.
class TForm : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // The outer frame, title bar included, in screen coordinates. A value set is bounded to
    // what the desktop can show (see BoundedFrame); ordinary values are kept as they are.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);

    // The close sequence: close query, close event, then the end of the application when this
    // is the main form. A handler's failure passes out to the caller.
    void Close();
    // Raises the close-query event; true when the close may go on.
    bool CloseQuery();

    // Raises the create event. Called once by the application after construction.
    void DoCreate();

  protected:
    // Turns "-" actions into separators and binds the handler names stored on the form
    // ("OnCreate", "OnCloseQuery", "OnClose") and on its actions ("OnClick") to the slots of
    // those names that the form's class declares with the event's parameters. A name with no
    // such slot is a failure.
    void BindStoredHandlers();

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void ApplyFrame();
    QRect BoundedFrame(const QMargins& margins) const;
    void TakeReportedFrame();
    void TrackFrame();
    void EndFramePending();
    QMargins FrameMargins() const;

    // Invalid where the layout binds nothing; invoking an invalid method does nothing.
    QMetaMethod onCreate_;
    QMetaMethod onCloseQuery_;
    QMetaMethod onClose_;
    struct TFrameValues {
        int left = 0, top = 0, width = 320, height = 240;
    };
    TFrameValues requested_;       // the values last set or reported, as they came
    QRect frame_{0, 0, 320, 240};  // those values bounded: the frame last set or reported
    QMargins appliedMargins_;      // the frame margins the client size was computed with
    bool framePending_ = false;    // frame_ was requested; the window system is still placing it
    QTimer framePendingTimer_;
};
