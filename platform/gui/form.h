// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <variant>

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Base of the application's windows: the frame geometry the settings keep, the close sequence
// with its close-query and close events, and the binding of stored handler names to methods.
class TForm : public QMainWindow {
    Q_OBJECT

  public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TCloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;
    using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;

    // A class's published handlers by name, as the stored layout refers to them.
    template <class T>
    using TMethodTable =
        QHash<QString, std::variant<void (T::*)(QObject*), void (T::*)(QObject*, bool&),
                                    void (T::*)(QObject*, TCloseAction&)>>;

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
    // Binds the handler names stored on the form ("OnCreate", "OnCloseQuery", "OnClose") and on
    // its actions ("OnClick") to the methods of `table`. An unknown name is a failure.
    template <class T>
    void BindStoredHandlers(const TMethodTable<T>& table);

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct THandler {
        TNotifyEvent notify;
        TCloseQueryEvent closeQuery;
        TCloseEvent close;
    };
    void ApplyLayout(const QHash<QString, THandler>& handlers);
    void ApplyFrame();
    QRect BoundedFrame(const QMargins& margins) const;
    void TakeReportedFrame();
    void TrackFrame();
    void EndFramePending();
    QMargins FrameMargins() const;

    TNotifyEvent onCreate_;
    TCloseQueryEvent onCloseQuery_;
    TCloseEvent onClose_;
    struct TFrameValues {
        int left = 0, top = 0, width = 320, height = 240;
    };
    TFrameValues requested_;       // the values last set or reported, as they came
    QRect frame_{0, 0, 320, 240};  // those values bounded: the frame last set or reported
    QMargins appliedMargins_;      // the frame margins the client size was computed with
    bool framePending_ = false;    // frame_ was requested; the window system is still placing it
    QTimer framePendingTimer_;
};

template <class T>
void TForm::BindStoredHandlers(const TMethodTable<T>& table) {
    T* self = static_cast<T*>(this);
    QHash<QString, THandler> handlers;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        THandler& h = handlers[it.key()];
        std::visit(
            [&h, self](auto method) {
                using M = decltype(method);
                if constexpr (std::is_same_v<M, void (T::*)(QObject*)>) {
                    h.notify = [self, method](QObject* s) { (self->*method)(s); };
                } else if constexpr (std::is_same_v<M, void (T::*)(QObject*, bool&)>) {
                    h.closeQuery = [self, method](QObject* s, bool& c) { (self->*method)(s, c); };
                } else {
                    h.close = [self, method](QObject* s, TCloseAction& a) {
                        (self->*method)(s, a);
                    };
                }
            },
            it.value());
    }
    ApplyLayout(handlers);
}
