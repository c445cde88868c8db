// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/form.h"

#include <QAction>
#include <QCloseEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/memo.h"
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
    requested_.left = value;
    ApplyFrame();
}
void TForm::SetTop(int value) {
    requested_.top = value;
    ApplyFrame();
}
void TForm::SetWidth(int value) {
    requested_.width = value;
    ApplyFrame();
}
void TForm::SetHeight(int value) {
    requested_.height = value;
    ApplyFrame();
}

namespace {

// How much of the frame, in each direction, stays on the desktop to be grabbed by its title bar.
constexpr qint64 kReachable = 64;

qint64 Clamp(qint64 value, qint64 low, qint64 high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

// The requested frame as the desktop can show it: the size from the window's minimum up to the
// available virtual desktop, the top edge on the desktop, and at least kReachable points of the
// frame (or all of it, when smaller) across and down inside it. Counted in 64 bits, since the
// settings may hold any int.
QRect TForm::BoundedFrame(const QMargins& margins) const {
    QRect desktop(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QRect available = desktop;
    if (const QScreen* s = screen(); s != nullptr && !s->virtualGeometry().isEmpty()) {
        desktop = s->virtualGeometry();
        available = s->availableVirtualGeometry();
    }
    const QSize least = minimumSize().expandedTo(minimumSizeHint()).expandedTo(QSize(1, 1));
    const qint64 minWidth = qint64(least.width()) + margins.left() + margins.right();
    const qint64 minHeight = qint64(least.height()) + margins.top() + margins.bottom();
    const qint64 width =
        Clamp(requested_.width, minWidth, std::max<qint64>(minWidth, available.width()));
    const qint64 height =
        Clamp(requested_.height, minHeight, std::max<qint64>(minHeight, available.height()));
    const qint64 right = qint64(desktop.x()) + desktop.width();
    const qint64 bottom = qint64(desktop.y()) + desktop.height();
    const qint64 left = Clamp(requested_.left, desktop.x() - width + std::min(width, kReachable),
                              right - std::min(width, kReachable));
    const qint64 top = Clamp(requested_.top, desktop.y(), bottom - std::min(height, kReachable));
    return {int(left), int(top), int(width), int(height)};
}

// A frame the window reports becomes the values, as they are.
void TForm::TakeReportedFrame() {
    frame_ = frameGeometry();
    requested_ = {frame_.x(), frame_.y(), frame_.width(), frame_.height()};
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
    frame_ = BoundedFrame(appliedMargins_);
    framePending_ = true;
    if (isVisible())
        framePendingTimer_.start();
    move(frame_.topLeft());
    resize(std::max(1, frame_.width() - appliedMargins_.left() - appliedMargins_.right()),
           std::max(1, frame_.height() - appliedMargins_.top() - appliedMargins_.bottom()));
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
        TakeReportedFrame();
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
    TakeReportedFrame();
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
            // A command acts on the text as shown, and reads it before it acts (Paste): a
            // composition in progress is settled first.
            for (TMemo* memo : findChildren<TMemo*>())
                memo->CommitComposition();
            Application->Dispatch([this, action, &handler] {
                handler.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, action));
            });
        });
    }
}
