// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/figures.h"

#include <QFile>
#include <QList>
#include <utility>

namespace {

// This tag is the first word of every formatted line; ParseRunFigures turns away any line that
// does not start with it.
constexpr char kTag[] = "fude-bench-figures";

// The figures' fields by name, for both directions.
QList<std::pair<QByteArray, qint64 RunFigures::*>> Fields() {
    // Formatting and parsing both walk this one list, so a field added here is written and
    // required under the same name.
    return {{"load_ns", &RunFigures::loadNs},
            {"save_ns", &RunFigures::saveNs},
            {"fsync_ns", &RunFigures::fsyncNs},
            {"fsync_calls", &RunFigures::fsyncCalls},
            {"saved_bytes", &RunFigures::savedBytes},
            {"start_peak_kib", &RunFigures::startPeakKiB},
            {"load_peak_kib", &RunFigures::loadPeakKiB},
            {"save_peak_kib", &RunFigures::savePeakKiB},
            {"read_ns", &RunFigures::readNs},
            {"decode_ns", &RunFigures::decodeNs},
            {"engine_ns", &RunFigures::engineNs},
            {"paint_ns", &RunFigures::paintNs},
            {"pointer_ns", &RunFigures::pointerNs}};
}

}  // namespace

QByteArray FormatRunFigures(const RunFigures& figures) {
    QByteArray line = kTag;
    for (const auto& [name, field] : Fields())
        line += ' ' + name + '=' + QByteArray::number(figures.*field);
    return line;
}

std::optional<RunFigures> ParseRunFigures(const QByteArray& line) {
    // Trimming drops the trailing newline before the line is split on single spaces.
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.isEmpty() || words.first() != kTag)
        return std::nullopt;
    RunFigures figures;
    qsizetype found = 0;
    // Each field is looked for among all words, so unknown words are skipped, while a missing or
    // repeated name changes the count checked below.
    for (const auto& [name, field] : Fields()) {
        for (const QByteArray& word : words) {
            if (word.startsWith(name + '=')) {
                bool ok = false;
                figures.*field = word.mid(name.size() + 1).toLongLong(&ok);
                // A value that is not a whole number rejects the whole line.
                if (!ok)
                    return std::nullopt;
                ++found;
            }
        }
    }
    // There must be exactly one word per field. With 13 fields, a line that lacks one counts 12
    // and a line that repeats one counts 14, and both are rejected.
    if (found != Fields().size())
        return std::nullopt;
    return figures;
}

qint64 PeakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // NOTE: files under /proc tell a size of 0, so they are read to their end, not by size.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}
