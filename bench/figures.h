// SPDX-License-Identifier: GPL-3.0-or-later
// What one measuring run reports back to the program that started it.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

struct RunFigures {
    qint64 loadNs = 0;   // from the load call until the first paint after it is done
    qint64 saveNs = 0;   // the save call, fsync included
    qint64 fsyncNs = 0;  // the part of the save spent in fsync
    qint64 fsyncCalls = 0;
    qint64 savedBytes = 0;    // mark and text
    qint64 startPeakKiB = 0;  // VmHWM with the empty window shown
    qint64 loadPeakKiB = 0;   // VmHWM once the loaded text is painted
    qint64 savePeakKiB = 0;   // VmHWM after the save
    // Only when the load and the save are taken step by step:
    qint64 readNs = 0;     // ReadWholeFile
    qint64 decodeNs = 0;   // TextFromFileBytes
    qint64 engineNs = 0;   // TMemo::SetUtf8Text, and freeing the decoded text
    qint64 paintNs = 0;    // until the first paint is done
    qint64 pointerNs = 0;  // TMemo::Utf8Text
};

// One line of "key=value" words, read back by ParseRunFigures.
QByteArray FormatRunFigures(const RunFigures& figures);
// The figures of a line FormatRunFigures wrote; nothing when it is not such a line.
std::optional<RunFigures> ParseRunFigures(const QByteArray& line);

// The process's peak resident set size so far (VmHWM), in KiB; 0 when unknown.
qint64 PeakResidentKiB();
