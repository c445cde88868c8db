// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/form.h"

#include <QAction>
#include <QCloseEvent>
#include <QTimer>

#include "platform/gui/application.h"
#include "platform/gui/menushortcuts.h"
#include "platform/rtl/exception.h"

namespace {

[[noreturn]] void RaiseUnknownHandler(const QString& name) {
    throw Exception(QStringLiteral("Method %1 not found").arg(name));
}

// The slot or invokable of `form` that a stored handler name refers to, taking `parameters`
// (spelled as moc records them); invalid when no name is stored. A signal is no handler, though
// QObject's destroyed(QObject*) has a handler's parameters.
QMetaMethod StoredHandler(const QObject* form, const QVariant& stored, const char* parameters) {
    if (!stored.isValid())
        return {};
    const QString name = stored.toString();
    const QMetaMethod method = form->metaObject()->method(
        form->metaObject()->indexOfMethod((name + QLatin1String(parameters)).toUtf8()));
    if (!method.isValid() || method.methodType() == QMetaMethod::Signal)
        RaiseUnknownHandler(name);
    return method;
}

}  // namespace

TForm::TForm(QWidget* parent) : QMainWindow(parent) {
    new TMenuShortcuts(this);
    framePendingTimer_.setSingleShot(true);
    framePendingTimer_.setInterval(1500);
    connect(&framePendingTimer_, &QTimer::timeout, this, &TForm::EndFramePending);
}

TForm::~TForm() = default;

int TForm::Left() const {
    return frame_.x();
}
int TForm::Top() const {
    return frame_.y();
}
int TForm::Width() const {
    return frame_.width();
}
int TForm::Height() const {
    return frame_.height();
}

void TForm::SetLeft(int value) {
    frame_.moveLeft(value);
    ApplyFrame();
}
void TForm::SetTop(int value) {
    frame_.moveTop(value);
    ApplyFrame();
}
void TForm::SetWidth(int value) {
    frame_.setWidth(value);
    ApplyFrame();
}
void TForm::SetHeight(int value) {
    frame_.setHeight(value);
    ApplyFrame();
}

// The window-system frame around the client area; zero until the window manager has framed it.
QMargins TForm::FrameMargins() const {
    if (!isVisible())
        return appliedMargins_;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Moves and sizes the window so that its outer frame is frame_.
// NOTE: Qt moves a window by its frame but sizes it by its client area, and the frame is known
// only once the window manager has framed the shown window; the client size is recomputed when
// the margins become known, so the outer size never drifts by the frame from run to run.
void TForm::ApplyFrame() {
    appliedMargins_ = FrameMargins();
    framePending_ = true;
    if (isVisible())
        framePendingTimer_.start();
    move(frame_.topLeft());
    resize(frame_.width() - appliedMargins_.left() - appliedMargins_.right(),
           frame_.height() - appliedMargins_.top() - appliedMargins_.bottom());
}

bool TForm::event(QEvent* e) {
    const bool result = QMainWindow::event(e);
    switch (e->type()) {
        case QEvent::Show:
            // Until the window system has placed and framed the window, its reports are the
            // placement, not the user moving it.
            framePendingTimer_.start();
            TrackFrame();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
                TrackFrame();
            break;
        default:
            break;
    }
    return result;
}

// Takes a frame the window reports. While a requested frame is pending, newly known margins
// re-apply it, and the window system's agreement ends the wait; without a frame (no window
// manager) only the timer ends it. Afterwards each report becomes the frame.
void TForm::TrackFrame() {
    if (!framePending_) {
        frame_ = frameGeometry();
        return;
    }
    const QMargins margins = FrameMargins();
    if (margins != appliedMargins_) {
        ApplyFrame();
    } else if (!margins.isNull() && frameGeometry() == frame_) {
        framePending_ = false;
        framePendingTimer_.stop();
    }
}

void TForm::EndFramePending() {
    if (!isVisible())
        return;
    framePending_ = false;
    frame_ = frameGeometry();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    onCloseQuery_.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, this), Q_ARG(bool&, canClose));
    return canClose;
}

void TForm::Close() {
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    onClose_.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, this),
                    Q_ARG(TCloseAction&, action));
    if (action == caNone)
        return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
    } else if (action == caMinimize) {
        showMinimized();
    } else {
        hide();
    }
}

void TForm::DoCreate() {
    onCreate_.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, this));
}

// The window's own close control runs the same close sequence as a menu command.
void TForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (Application && !Application->Terminated()) {
        Application->Dispatch([this] { Close(); });
    }
}

// NOTE: invoke() with a direct connection runs a handler on our own stack, so its failure
// reaches Dispatch (a click) or the caller of DoCreate() and Close(), never Qt's event loop.
void TForm::BindStoredHandlers() {
    onCreate_ = StoredHandler(this, property("OnCreate"), "(QObject*)");
    onCloseQuery_ = StoredHandler(this, property("OnCloseQuery"), "(QObject*,bool&)");
    onClose_ = StoredHandler(this, property("OnClose"), "(QObject*,TCloseAction&)");
    for (QAction* action : findChildren<QAction*>()) {
        if (action->text() == QLatin1String("-")) {
            action->setSeparator(true);
            HideSeparatorShortcut(action);
        }
        const QMetaMethod handler = StoredHandler(this, action->property("OnClick"), "(QObject*)");
        if (!handler.isValid())
            continue;
        connect(action, &QAction::triggered, this, [this, action, handler] {
            Application->Dispatch([this, action, &handler] {
                handler.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, action));
            });
        });
    }
}
