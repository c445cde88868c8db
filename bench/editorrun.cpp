// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/editorrun.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "bench/figures.h"
#include "bench/fsynctimer.h"
#include "mainwindow/unit1.h"
#include "platform/gui/application.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/textcodec.h"

namespace {

constexpr int kPaintTimeoutMs = 300000;

// Tells when a widget's paint has been handled.
class PaintWaiter : public QObject {
  public:
    explicit PaintWaiter(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintWaiter() override { widget_->removeEventFilter(this); }

    // Forgets the paints seen so far.
    void Arm() { painted_ = false; }
    // Runs the event loop until a paint has been handled since Arm(); false on timeout.
    bool Wait() {
        if (painted_)
            return true;
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(kPaintTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        loop_ = nullptr;
        return painted_;
    }

  protected:
    // The filter sees the paint before the widget does; the loop ends only once the event
    // that carries the paint has been handled, so the paint is done by then.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            painted_ = true;
            if (loop_)
                loop_->quit();
        }
        return false;
    }

  private:
    QWidget* widget_;
    QEventLoop* loop_ = nullptr;
    bool painted_ = false;
};

// A window of a usual size rather than the editor's small default, so the first paint covers
// as many lines as a user would see.
void WriteSettingsFile(const QString& folder) {
    QFile settings(folder + QStringLiteral("/fude.ini"));
    if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        settings.write("[Form]\nX=0\nY=0\nW=800\nH=600\n");
}

// Loads `input` into Memo1 the way TMemoLines::LoadFromFile does, timing each call.
void LoadStepByStep(const QString& input, RunFigures* figures) {
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = ReadWholeFile(input);
    figures->readNs = timer.nsecsElapsed();
    timer.restart();
    QByteArray text = TextFromFileBytes(std::move(bytes));
    figures->decodeNs = timer.nsecsElapsed();
    timer.restart();
    Form1->Memo1->SetUtf8Text(text);
    text = QByteArray();
    figures->engineNs = timer.nsecsElapsed();
}

// Saves Memo1's text to `output` the way TMemoLines::SaveToFile does for UTF-8, timing the
// buffer's hand-over on its own.
void SaveStepByStep(const QString& output, RunFigures* figures) {
    QElapsedTimer timer;
    timer.start();
    const QByteArrayView text = Form1->Memo1->Utf8Text();
    figures->pointerNs = timer.nsecsElapsed();
    WriteWholeFile(output, {ByteOrderMark(TextEncoding::Utf8), text});
}

// Shows the main window, then loads `input` and saves to `output`, timing both.
std::optional<RunFigures> MeasureLoadAndSave(RunMode mode, const QString& input,
                                             const QString& output) {
    Form1->show();
    PaintWaiter waiter(Form1->Memo1->viewport());
    if (!waiter.Wait()) {
        std::fputs("fude_bench: the empty window was never painted\n", stderr);
        return std::nullopt;
    }
    QCoreApplication::processEvents();

    RunFigures figures;
    figures.startPeakKiB = PeakResidentKiB();
    waiter.Arm();
    QElapsedTimer timer;
    timer.start();
    if (mode == RunMode::Whole)
        Form1->Memo1->Lines()->LoadFromFile(input);
    else
        LoadStepByStep(input, &figures);
    const qint64 beforePaint = timer.nsecsElapsed();
    if (!waiter.Wait()) {
        std::fputs("fude_bench: the loaded text was never painted\n", stderr);
        return std::nullopt;
    }
    figures.loadNs = timer.nsecsElapsed();
    figures.paintNs = mode == RunMode::Whole ? 0 : figures.loadNs - beforePaint;
    figures.loadPeakKiB = PeakResidentKiB();

    const FsyncTotals before = FsyncTotalsSoFar();
    timer.restart();
    if (mode == RunMode::Whole)
        Form1->Memo1->Lines()->SaveToFile(output, TEncoding::GetUTF8());
    else
        SaveStepByStep(output, &figures);
    figures.saveNs = timer.nsecsElapsed();
    const FsyncTotals after = FsyncTotalsSoFar();
    figures.fsyncNs = after.nanoseconds - before.nanoseconds;
    figures.fsyncCalls = after.calls - before.calls;
    figures.savedBytes = QFileInfo(output).size();
    figures.savePeakKiB = PeakResidentKiB();
    return figures;
}

}  // namespace

int RunEditorMeasurement(RunMode mode, const QString& folder, const QString& input,
                         const QString& output) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    WriteSettingsFile(folder);
    QByteArray argv0 = ToOsPath(folder + QStringLiteral("/fude"));
    char* argv[] = {argv0.data(), nullptr};
    int argc = 1;
    SetProcessArguments(argc, argv);
    SilenceToolkitMessages();
    std::optional<RunFigures> figures;
    try {
        TApplication application(argc, argv);
        application.CreateForm(Form1);
        application.CreateForms();
        figures = MeasureLoadAndSave(mode, input, output);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "fude_bench: %s\n", failure.what());
    }
    Form1 = nullptr;
    if (!figures)
        return 1;
    std::printf("%s\n", FormatRunFigures(*figures).constData());
    return 0;
}
