// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/editorrun.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <utility>

#include "bench/editorstart.h"
#include "bench/figures.h"
#include "bench/fsynctimer.h"
#include "mainwindow/unit1.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/textcodec.h"

namespace {

// Loads `input` into Memo1 the way TMemoLines::LoadFromFile does, timing each call.
void LoadStepByStep(const QString& input, RunFigures* figures) {
    // The timer restarts after reading and after decoding, so readNs, decodeNs and engineNs do not
    // overlap.
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = ReadWholeFile(input);
    figures->readNs = timer.nsecsElapsed();
    timer.restart();
    // When decoding yields nothing, an empty text is handed to the memo and the run goes on.
    QByteArray text = TextFromFileBytes(std::move(bytes)).value_or(QByteArray());
    figures->decodeNs = timer.nsecsElapsed();
    timer.restart();
    Form1->Memo1->SetUtf8Text(text);
    // The buffer is dropped before the timer is read, so freeing the decoded copy counts toward
    // engineNs.
    text = QByteArray();
    figures->engineNs = timer.nsecsElapsed();
}

// Saves Memo1's text to `output` the way TMemoLines::SaveToFile does for UTF-8, timing the
// buffer's hand-over on its own.
void SaveStepByStep(const QString& output, RunFigures* figures) {
    QElapsedTimer timer;
    timer.start();
    // Only taking the view is timed here; the write below falls under saveNs, which the caller
    // measures around this call.
    const QByteArrayView text = Form1->Memo1->Utf8Text();
    figures->pointerNs = timer.nsecsElapsed();
    // The mark is written first, so savedBytes counts it with the text.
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
    // Pending events are handled here, so they do not land in the load's time.
    QCoreApplication::processEvents();

    RunFigures figures;
    figures.startPeakKiB = PeakResidentKiB();
    // The waiter is armed after the empty window's paint, so only a paint after the load ends the
    // next Wait.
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
    // In step mode the paint's share is what follows the load calls: loadNs 900 ms and beforePaint
    // 700 ms give paintNs 200 ms. Whole mode cannot split the two, so it stays 0.
    figures.paintNs = mode == RunMode::Whole ? 0 : figures.loadNs - beforePaint;
    figures.loadPeakKiB = PeakResidentKiB();

    // The fsync counters cover the whole process, so the save's share is their difference across
    // the save.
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
    // This stays empty when start-up throws or the measurement gives nothing, and the run then
    // exits with 1.
    std::optional<RunFigures> figures;
    RunInEditor(folder, [&] {
        figures = MeasureLoadAndSave(mode, input, output);
        return figures.has_value();
    });
    if (!figures)
        return 1;
    // The figures are printed as one tagged line that ParseRunFigures reads back.
    std::printf("%s\n", FormatRunFigures(*figures).constData());
    return 0;
}
