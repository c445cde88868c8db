// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark as a whole: makes the files, measures each in fresh processes, prints a table.
#pragma once

#include <QString>
#include <QtGlobal>

// The load and save targets that the report judges are set for files of this size.
constexpr qsizetype kAimFileSize = 50 * 1024 * 1024;

struct BenchOptions {
    QString folder;                     // where the files go; a temporary folder when empty
    qsizetype fileSize = kAimFileSize;  // of each file, about
    int runs = 5;                       // runs per file; the table shows the median
    bool steps = false;                 // add a table of the calls inside load and save
    bool verbose = false;               // print each run's own figures as well
};

// Runs the benchmark, re-running `program` in a child process for each measurement. 0 when
// every run worked and every saved file held the expected bytes.
int RunBenchmark(const QString& program, const BenchOptions& options);
