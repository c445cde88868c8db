// SPDX-License-Identifier: GPL-3.0-or-later
// The large files the benchmark loads, made from a fixed seed so that every run measures the
// same bytes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

enum class SampleKind {
    MixedUtf8,     // ~60-byte lines, 30% of them Japanese, LF
    ShortLines,    // "abc" lines, LF
    MixedUtf16LE,  // the mixed lines as UTF-16 LE after FF FE
    MixedCrLf,     // the mixed lines, CR LF
    LongLine,      // the mixed lines joined by blanks into one line
};

struct SampleFile {
    QString name;
    QByteArray bytes;      // the file's content
    QByteArray savedText;  // what a save of the loaded text writes after EF BB BF
};

// The kinds the load and save benchmark measures.
QList<SampleKind> AllSampleKinds();

// The sample of `kind`, about `targetSize` bytes long on disk.
SampleFile MakeSample(SampleKind kind, qsizetype targetSize);
