// SPDX-License-Identifier: GPL-3.0-or-later
// fude_keybench: what a key press costs in the editor's main window on large texts.
//
//   fude_keybench [--mib N] [--keys N] [--blinks N] [--budget S] [--idle S] [folder]
//
// Makes a mixed text and a text of short lines of about N MiB (default 50), and texts of one
// 1 MiB and one 10 MiB line; opens each in a fresh process (this program with --child) and
// prints, per place, the CPU time the idle editor takes per second (its caret blinking) and, per
// key and for a caret blink, the CPU and wall time until the repaint after it is done.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/keyrun.h"
#include "bench/samplefiles.h"
#include "platform/rtl/filenames.h"

namespace {

constexpr int kChildTimeoutMs = 3600000;

void PrintUsage() {
    std::fputs(
        "usage: fude_keybench [--mib N] [--keys N] [--blinks N] [--budget S] [--idle S] "
        "[folder]\n",
        stderr);
}

// Reads the number after an option; `zeroAllowed` lets 0 through as well.
bool TakeNumber(const QStringList& arguments, qsizetype& at, double* number, bool zeroAllowed) {
    if (at + 1 >= arguments.size())
        return false;
    bool ok = false;
    *number = arguments[++at].toDouble(&ok);
    return ok && (*number > 0 || (zeroAllowed && *number == 0));
}

struct Text {
    SampleKind kind;
    qsizetype size;
    QString name;
    QString title;
};

// Writes the sample and measures it in a child process; false when either failed.
bool MeasureText(const Text& text, const QString& folder, const KeyRunOptions& options) {
    const QString path = folder + QLatin1Char('/') + text.name;
    {
        QFile file(path);
        const QByteArray bytes = MakeSample(text.kind, text.size).bytes;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "fude_keybench: cannot write %s\n", qPrintable(path));
            return false;
        }
    }
    std::printf("%s (%s, %.1f MiB)\n", qPrintable(text.title), qPrintable(text.name),
                double(QFile(path).size()) / 1048576.0);
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), folder, path, QString::number(options.keys),
                 QString::number(options.blinks), QString::number(options.budgetS),
                 QString::number(options.idleS)});
    const bool done = child.waitForFinished(kChildTimeoutMs) &&
                      child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!done) {
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "fude_keybench: the run on %s failed\n", qPrintable(text.name));
    }
    QFile::remove(path);
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    // A measuring run: --child FOLDER INPUT KEYS BLINKS BUDGET IDLE, started by the benchmark
    // itself.
    if (argc == 8 && std::strcmp(argv[1], "--child") == 0) {
        KeyRunOptions options;
        options.keys = std::atoi(argv[4]);
        options.blinks = std::atoi(argv[5]);
        options.budgetS = std::atof(argv[6]);
        options.idleS = std::atof(argv[7]);
        return RunKeyMeasurement(FromOsPath(argv[2]), FromOsPath(argv[3]), options);
    }
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    KeyRunOptions options;
    double mib = 50;
    QString folder;
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        double number = 0;
        const bool numbered =
            argument == QLatin1String("--mib") || argument == QLatin1String("--keys") ||
            argument == QLatin1String("--blinks") || argument == QLatin1String("--budget") ||
            argument == QLatin1String("--idle");
        if (numbered) {
            // Keys, blinks or idle time 0 leave that measurement out.
            const bool zeroAllowed =
                argument != QLatin1String("--mib") && argument != QLatin1String("--budget");
            if (!TakeNumber(arguments, at, &number, zeroAllowed)) {
                PrintUsage();
                return 2;
            }
            if (argument == QLatin1String("--mib"))
                mib = number;
            else if (argument == QLatin1String("--keys"))
                options.keys = int(number);
            else if (argument == QLatin1String("--blinks"))
                options.blinks = int(number);
            else if (argument == QLatin1String("--budget"))
                options.budgetS = number;
            else
                options.idleS = number;
        } else if (argument.startsWith(QLatin1Char('-')) || !folder.isEmpty()) {
            PrintUsage();
            return 2;
        } else {
            folder = argument;
        }
    }
    std::unique_ptr<QTemporaryDir> temporary;
    if (folder.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        if (!temporary->isValid()) {
            std::fputs("fude_keybench: no temporary folder\n", stderr);
            return 1;
        }
        folder = temporary->path();
    }
    const qsizetype size = qsizetype(mib * 1048576.0);
    const Text texts[] = {
        {SampleKind::MixedUtf8, size, QStringLiteral("mixed-utf8.txt"),
         QStringLiteral("Mixed UTF-8 lines")},
        {SampleKind::ShortLines, size, QStringLiteral("short-lines.txt"),
         QStringLiteral("Short lines")},
        {SampleKind::LongLine, 1048576, QStringLiteral("line-1mib.txt"),
         QStringLiteral("One line of 1 MiB")},
        {SampleKind::LongLine, 10485760, QStringLiteral("line-10mib.txt"),
         QStringLiteral("One line of 10 MiB")},
    };
    std::printf(
        "Idle editor, CPU ms per second over %.0f s at each place; caret blink or key press until "
        "its repaint is done, ms (CPU time is the figure to compare on a busy machine); %d blinks "
        "and %d rounds of each key at each place\n",
        options.idleS, options.blinks, options.keys);
    bool allDone = true;
    for (const Text& text : texts)
        allDone = MeasureText(text, folder, options) && allDone;
    return allDone ? 0 : 1;
}
