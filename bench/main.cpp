// SPDX-License-Identifier: GPL-3.0-or-later
// fude_bench: how fast the editor loads and saves large files, and how much memory it takes.
//
//   fude_bench [--mib N] [--runs N] [--steps] [--verbose] [folder]
//
// Each measurement runs in a fresh process (this program started again with --child), so the
// peak memory it reports is that file's own. The generated files stay in a folder given by name.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "bench/editorrun.h"
#include "bench/report.h"
#include "platform/rtl/filenames.h"

namespace {

void PrintUsage() {
    std::fputs("usage: fude_bench [--mib N] [--runs N] [--steps] [--verbose] [folder]\n", stderr);
}

// Reads a positive whole number from the argument after `at`; false when there is none.
bool TakeCount(const QStringList& arguments, qsizetype& at, int* count) {
    if (at + 1 >= arguments.size())
        return false;
    bool ok = false;
    *count = arguments[++at].toInt(&ok);
    return ok && *count > 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A measuring run: --child[-steps] FOLDER INPUT OUTPUT, started by the benchmark itself.
    if (argc == 5 && std::strncmp(argv[1], "--child", 7) == 0) {
        const RunMode mode =
            std::strcmp(argv[1], "--child-steps") == 0 ? RunMode::StepByStep : RunMode::Whole;
        return RunEditorMeasurement(mode, FromOsPath(argv[2]), FromOsPath(argv[3]),
                                    FromOsPath(argv[4]));
    }
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    BenchOptions options;
    for (qsizetype at = 1; at < arguments.size(); ++at) {
        const QString& argument = arguments[at];
        int count = 0;
        if (argument == QLatin1String("--mib")) {
            if (!TakeCount(arguments, at, &count)) {
                PrintUsage();
                return 2;
            }
            options.fileSize = qsizetype(count) * 1024 * 1024;
        } else if (argument == QLatin1String("--runs")) {
            if (!TakeCount(arguments, at, &options.runs)) {
                PrintUsage();
                return 2;
            }
        } else if (argument == QLatin1String("--steps")) {
            options.steps = true;
        } else if (argument == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (argument.startsWith(QLatin1Char('-')) || !options.folder.isEmpty()) {
            PrintUsage();
            return 2;
        } else {
            options.folder = argument;
        }
    }
    return RunBenchmark(QCoreApplication::applicationFilePath(), options);
}
