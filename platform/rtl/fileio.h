// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>

// The whole content of the file at `path`, read under a shared advisory lock with one read
// request. Raises EFOpenError when it is missing, a folder, unreadable, or its lock is refused.
QByteArray ReadWholeFile(const QString& path);

// Writes `chunks` (one write request each, continued on partial writes) as the new content of the
// file at `path`, symbolic links followed. A regular or new file is replaced through a temporary
// file in the same folder (mode and owner kept) so that a failed write leaves the old content;
// where that cannot keep what users rely on, the file is written in place. Raises EFCreateError
// when the file cannot be created or emptied, EWriteError when a write fails.
void WriteWholeFile(const QString& path, std::initializer_list<QByteArrayView> chunks);
