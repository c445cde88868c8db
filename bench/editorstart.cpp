// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/editorstart.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>

#include "mainwindow/unit1.h"
#include "platform/gui/application.h"
#include "platform/rtl/filenames.h"

PaintWaiter::PaintWaiter(QWidget* widget) : widget_(widget) {
    widget_->installEventFilter(this);
}

PaintWaiter::~PaintWaiter() {
    widget_->removeEventFilter(this);
}

bool PaintWaiter::Wait(int timeoutMs) {
    if (painted_)
        return true;
    QEventLoop loop;
    loop_ = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    loop_ = nullptr;
    return painted_;
}

// The filter sees the paint before the widget does; the loop ends only once the event that
// carries the paint has been handled, so the paint is done by then.
bool PaintWaiter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_ && event->type() == QEvent::Paint) {
        painted_ = true;
        ++count_;
        if (loop_)
            loop_->quit();
    }
    return false;
}

namespace {

// A window of a usual size rather than the editor's small default, so a paint covers as many
// lines as a user would see.
void WriteSettingsFile(const QString& folder) {
    QFile settings(folder + QStringLiteral("/fude.ini"));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write("[Form]\nX=0\nY=0\nW=800\nH=600\n");
}

}  // namespace

bool RunInEditor(const QString& folder, const std::function<bool()>& measure) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WriteSettingsFile(folder);
    QByteArray argv0 = ToOsPath(folder + QStringLiteral("/fude"));
    char* argv[] = {argv0.data(), nullptr};
    int argc = 1;
    SetProcessArguments(argc, argv);
    SilenceToolkitMessages();
    bool done = false;
    try {
        TApplication application(argc, argv);
        application.CreateForm(Form1);
        application.CreateForms();
        done = measure();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
    }
    Form1 = nullptr;
    return done;
}
