// SPDX-License-Identifier: GPL-3.0-or-later
// Plain system-call reads and writes, the yardstick the editor's load and save are set against.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The time one plain read() of the whole file into a new buffer takes; the best of three.
// -1 when the file cannot be opened.
qint64 PlainReadNs(const QString& path);

// The time a plain write() of `bytes` into a new file at `path` and its fsync take, the file
// removed again: what any save of that much costs on this disk. -1 when it cannot be created.
qint64 PlainWriteNs(const QString& path, const QByteArray& bytes);
