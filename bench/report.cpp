// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/report.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "bench/figures.h"
#include "bench/plainio.h"
#include "bench/samplefiles.h"

namespace {

// Binary mebibytes, used only for the size and memory columns; the rates use decimal megabytes in
// MBps.
constexpr double kMiB = 1024.0 * 1024.0;
// Ten minutes per child. A child still running then is killed, and the run counts as failed.
constexpr int kChildTimeoutMs = 600000;
// The save rate, in decimal MB/s, that PrintAims requires; a rate equal to it counts as met.
constexpr double kSaveAimMBps = 1000.0;

// Commits what is pending on the folder's file system, removals among them, so that their
// write-back (and discard, where mounted so) does not fall into the next run's timings.
void SettleDisk(const QString& folder) {
    // A read-only directory descriptor is enough for syncfs. When the open fails, the settling is
    // skipped without a message.
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// What a measuring run is started with.
struct RunTarget {
    QString program;  // this benchmark's own executable
    QString folder;
    // The sample file the child loads.
    QString input;
    // Where the child saves; RunChild removes it before each start.
    QString output;
};

// Runs one measurement (`childMode` names the kind) in a fresh process; nothing when it failed.
std::optional<RunFigures> RunChild(const RunTarget& target, const QString& childMode) {
    // Removing the last run's saved file means the child writes a new one, so the check that reads
    // it afterwards sees only this run's bytes. SettleDisk then commits that removal before the
    // clock starts in the child.
    QFile::remove(target.output);
    SettleDisk(target.folder);
    QProcess child;
    // The child's stderr goes straight to ours, and only stdout is kept for parsing the figures.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child gets the mode first, then folder, input and output, in that order.
    child.start(target.program, {childMode, target.folder, target.input, target.output});
    // A timeout, a crash and a non-zero exit code are all treated as one failure.
    if (!child.waitForFinished(kChildTimeoutMs) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    // The first stdout line that ParseRunFigures accepts is the result, and other lines are
    // skipped. If no line is accepted, the run counts as failed.
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (std::optional<RunFigures> figures = ParseRunFigures(line))
            return figures;
    }
    return std::nullopt;
}

// The middle value (the lower of the two middle ones for an even count).
qint64 Median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    // For example, {5, 1, 3, 2} sorts to {1, 2, 3, 5}, and index (4 - 1) / 2 = 1 gives 2.
    return values[(values.size() - 1) / 2];
}

// The runs' figures in one: the median of each time, the highest of each peak.
RunFigures Combine(const QList<RunFigures>& runs) {
    // Taking a pointer to member lets one lambda serve every field listed below.
    auto median = [&runs](qint64 RunFigures::*field) {
        QList<qint64> values;
        for (const RunFigures& run : runs)
            values.append(run.*field);
        return Median(values);
    };
    auto highest = [&runs](qint64 RunFigures::*field) {
        // Starting from 0 keeps the result at 0 or above.
        qint64 value = 0;
        for (const RunFigures& run : runs)
            value = std::max(value, run.*field);
        return value;
    };
    RunFigures combined;
    // Each time is a median of its own, so the combined times may come from different runs and
    // need not add up to loadNs or saveNs.
    for (qint64 RunFigures::*field :
         {&RunFigures::loadNs, &RunFigures::saveNs, &RunFigures::fsyncNs, &RunFigures::readNs,
          &RunFigures::decodeNs, &RunFigures::engineNs, &RunFigures::paintNs,
          &RunFigures::pointerNs}) {
        combined.*field = median(field);
    }
    // Counts, sizes and peaks take the highest run, so the reported peak is the worst one seen.
    for (qint64 RunFigures::*field :
         {&RunFigures::fsyncCalls, &RunFigures::savedBytes, &RunFigures::startPeakKiB,
          &RunFigures::loadPeakKiB, &RunFigures::savePeakKiB}) {
        combined.*field = highest(field);
    }
    return combined;
}

// An unreadable file gives an empty array, which never equals the expected bytes, since those
// always begin with the three-byte mark.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // The flush must also succeed, so a short write or a failed flush gives false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

double Ms(qint64 ns) {
    return double(ns) / 1e6;
}

// Decimal megabytes per second, as transfer rates are usually given.
double MBps(qint64 bytes, qint64 ns) {
    // For example, 50,000,000 bytes in 500,000,000 ns gives 50 / 0.5 = 100 MB/s. A time of zero or
    // less gives 0.
    return ns > 0 ? double(bytes) / 1e6 / (double(ns) / 1e9) : 0.0;
}

// The target for a 50 MiB file's load: time, and peak memory over the file's size.
struct LoadAim {
    double ms;
    double peakRatio;
};

std::optional<LoadAim> LoadAimFor(SampleKind kind) {
    // Only MixedUtf8 and ShortLines have load aims; the other kinds are judged on their save
    // alone.
    switch (kind) {
        case SampleKind::MixedUtf8:
            return LoadAim{1000.0, 5.0};
        case SampleKind::ShortLines:
            return LoadAim{3000.0, 8.0};
        case SampleKind::MixedUtf16LE:
        case SampleKind::MixedCrLf:
        case SampleKind::LongLine:
            break;
    }
    return std::nullopt;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

// One file measured: its runs combined, the plain-I/O figures for scale, the check of the
// saved bytes.
struct FileResult {
    SampleKind kind = SampleKind::MixedUtf8;
    QString name;
    qint64 size = 0;
    // The best of three from PlainReadNs.
    qint64 readNs = 0;
    // The median of the plain writes made before each run.
    qint64 writeNs = 0;
    RunFigures whole;
    // Empty when step figures were not asked for, or when their runs failed or saved other bytes.
    std::optional<RunFigures> steps;
    bool savedOk = false;
};

// Runs the measurements of `childMode` the options ask for; when `plainWrites` is given, each
// comes after a plain write of `savedBytes` to the output's path, timed for scale. Nothing
// when a run fails.
std::optional<QList<RunFigures>> MeasureRuns(const RunTarget& target, const QString& childMode,
                                             const BenchOptions& options,
                                             const QByteArray& savedBytes,
                                             QList<qint64>* plainWrites) {
    QList<RunFigures> results;
    for (int run = 0; run < options.runs; ++run) {
        // The plain write targets the output path, and RunChild removes that file before the child
        // starts, so the two never overlap on disk.
        if (plainWrites)
            plainWrites->append(PlainWriteNs(target.output, savedBytes));
        // Any failed run abandons the file's whole set of runs.
        const std::optional<RunFigures> figures = RunChild(target, childMode);
        if (!figures)
            return std::nullopt;
        if (options.verbose)
            std::printf("  %s run %d: %s\n", qPrintable(childMode), run + 1,
                        FormatRunFigures(*figures).constData());
        results.append(*figures);
    }
    return results;
}

void PrintWholeHeader() {
    // The column widths here must match the format in PrintWholeLine.
    std::printf("%-18s %6s %8s %8s %7s %8s %8s %7s %9s %8s %7s %8s  %s\n", "file", "MiB", "read ms",
                "load ms", "MB/s", "base MiB", "peak MiB", "peak/sz", "write ms", "save ms", "MB/s",
                "fsync ms", "saved bytes");
}

void PrintWholeLine(const FileResult& r) {
    const RunFigures& f = r.whole;
    // The "peak MiB" column and peak/sz both use savePeakKiB, the whole run's peak. For example, a
    // 250 MiB peak over a 50 MiB file prints 5.00x.
    std::printf("%-18s %6.1f %8.1f %8.1f %7.1f %8.1f %8.1f %6.2fx %9.1f %8.1f %7.1f %8.1f  %s\n",
                qPrintable(r.name), double(r.size) / kMiB, Ms(r.readNs), Ms(f.loadNs),
                MBps(r.size, f.loadNs), double(f.startPeakKiB) / 1024.0,
                double(f.savePeakKiB) / 1024.0, double(f.savePeakKiB) * 1024.0 / double(r.size),
                Ms(r.writeNs), Ms(f.saveNs), MBps(f.savedBytes, f.saveNs), Ms(f.fsyncNs),
                r.savedOk ? "OK" : "MISMATCH");
}

void PrintStepsTable(const QList<FileResult>& results) {
    std::printf(
        "\nstep by step (ms): load = ReadWholeFile + TextFromFileBytes + "
        "TMemo::SetUtf8Text + first paint; save = TMemo::Utf8Text + WriteWholeFile "
        "(its fsync calls apart)\n");
    std::printf("%-18s %8s %8s %8s %8s %8s %9s %8s %8s %8s %9s\n", "file", "read", "decode",
                "engine", "paint", "load", "peak MiB", "pointer", "write", "fsync", "save");
    for (const FileResult& r : results) {
        if (!r.steps)
            continue;
        const RunFigures& s = *r.steps;
        std::printf("%-18s %8.1f %8.1f %8.1f %8.1f %8.1f %9.1f %8.1f %8.1f %8.1f %9.1f\n",
                    qPrintable(r.name), Ms(s.readNs), Ms(s.decodeNs), Ms(s.engineNs), Ms(s.paintNs),
                    Ms(s.loadNs), double(s.savePeakKiB) / 1024.0, Ms(s.pointerNs),
                    Ms(s.saveNs - s.pointerNs - s.fsyncNs), Ms(s.fsyncNs), Ms(s.saveNs));
    }
}

void PrintAims(const QList<FileResult>& results, qsizetype fileSize) {
    // Only an exact match with kAimFileSize is judged; any other size prints this single line.
    if (fileSize != kAimFileSize) {
        std::printf("\naims: set for 50 MiB files, not judged at this size\n");
        return;
    }
    std::printf("\naims:\n");
    for (const FileResult& r : results) {
        const RunFigures& f = r.whole;
        // The save is judged on the rate over savedBytes, while the plain write+fsync rate is
        // shown only for scale.
        const double saveRate = MBps(f.savedBytes, f.saveNs);
        std::printf("  %-18s save %s (%.0f MB/s, aim %.0f; plain write+fsync %.0f MB/s)",
                    qPrintable(r.name), Verdict(saveRate >= kSaveAimMBps), saveRate, kSaveAimMBps,
                    MBps(f.savedBytes, r.writeNs));
        if (const std::optional<LoadAim> aim = LoadAimFor(r.kind)) {
            // The same ratio as the peak/sz column; a load aim is met only when strictly below it.
            const double ratio = double(f.savePeakKiB) * 1024.0 / double(r.size);
            std::printf(", load %s (%.0f ms, aim %.0f), peak %s (%.2fx, aim %.0fx)",
                        Verdict(Ms(f.loadNs) < aim->ms), Ms(f.loadNs), aim->ms,
                        Verdict(ratio < aim->peakRatio), ratio, aim->peakRatio);
        }
        std::printf("\n");
    }
}

// Makes the sample of `kind` in `folder` and measures it as the options ask; nothing when a
// measuring run fails or the file cannot be written. The saved bytes are checked; the
// step-by-step figures stay empty when those runs fail or save other bytes.
std::optional<FileResult> MeasureFile(SampleKind kind, const QString& program,
                                      const QString& folder, const BenchOptions& options) {
    const SampleFile sample = MakeSample(kind, options.fileSize);
    FileResult result;
    result.kind = kind;
    result.name = sample.name;
    result.size = sample.bytes.size();
    // The output path is left empty here and filled in next, from the input path.
    RunTarget target{program, folder, folder + QLatin1Char('/') + sample.name, {}};
    target.output = target.input + QStringLiteral(".saved");
    if (!WriteAll(target.input, sample.bytes)) {
        std::fprintf(stderr, "fude_bench: cannot write %s\n", qPrintable(target.input));
        return std::nullopt;
    }
    // Whatever the sample's encoding, the saved file is expected to be the UTF-8 mark followed by
    // savedText.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + sample.savedText;
    // The plain read is timed once, before any child runs.
    result.readNs = PlainReadNs(target.input);

    QList<qint64> plainWrites;
    const std::optional<QList<RunFigures>> runs =
        MeasureRuns(target, QStringLiteral("--child"), options, expected, &plainWrites);
    if (!runs) {
        std::printf("%-18s a measuring run failed\n", qPrintable(sample.name));
        return std::nullopt;
    }
    result.whole = Combine(*runs);
    result.writeNs = Median(plainWrites);
    // Only the last run's saved file survives, because each run removes the previous one, so this
    // checks that run.
    result.savedOk = ReadAll(target.output) == expected;
    if (options.steps) {
        const std::optional<QList<RunFigures>> steps =
            MeasureRuns(target, QStringLiteral("--child-steps"), options, expected, nullptr);
        // The step figures are kept only when every steps run worked and the last one saved the
        // expected bytes.
        if (steps && ReadAll(target.output) == expected)
            result.steps = Combine(*steps);
    }
    // Only the saved copy is removed; the sample input stays in the folder.
    QFile::remove(target.output);
    return result;
}

}  // namespace

int RunBenchmark(const QString& program, const BenchOptions& options) {
    // Set only when no folder was given. Its destruction at return deletes the folder together
    // with the samples.
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder = options.folder;
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        if (!temporary->isValid()) {
            std::fputs("fude_bench: cannot make a temporary folder\n", stderr);
            return 1;
        }
        folder = temporary->path();
    } else if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "fude_bench: cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    // The same absolute path is printed and handed to every child.
    folder = QDir(folder).absolutePath();

    std::printf("fude_bench: %d run(s) per file, medians shown; files in %s\n", options.runs,
                qPrintable(folder));
    std::printf(
        "read = plain read() of the file; load = LoadFromFile until the first paint "
        "after it is done; base/peak = VmHWM before the load / of the whole run;\n"
        "write = plain write() + fsync of the saved bytes into a new file; save = "
        "SaveToFile, fsync included; MB = 10^6 bytes, MiB = 2^20 bytes\n\n");
    PrintWholeHeader();

    bool allGood = true;
    QList<FileResult> results;
    for (const SampleKind kind : AllSampleKinds()) {
        const std::optional<FileResult> result = MeasureFile(kind, program, folder, options);
        // A failed file is left out of every table, but it still makes the exit code 1.
        if (!result) {
            allGood = false;
            continue;
        }
        // A file counts as good only when its saved bytes matched and, when steps were asked for,
        // its step figures exist.
        allGood = allGood && result->savedOk && (!options.steps || result->steps);
        PrintWholeLine(*result);
        // Flushing shows each line as soon as its file is done, even when stdout is a pipe.
        std::fflush(stdout);
        results.append(*result);
    }
    if (options.steps)
        PrintStepsTable(results);
    PrintAims(results, options.fileSize);
    return allGood ? 0 : 1;
}
