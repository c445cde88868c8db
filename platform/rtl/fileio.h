// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <initializer_list>

// The whole content of the regular file at `path`, read under a shared advisory lock with one
// read request. Raises EFOpenError when it is missing, a folder, not a regular file (FIFO,
// socket, device), unreadable, or its lock is refused; with the description of EFBIG when it is
// larger than LargestTextFile(), before any byte is read, and of ENOMEM when memory runs out.
QByteArray ReadWholeFile(const QString& path);

// The text a text file gives (TextFromFileBytes of its content). Raises as ReadWholeFile does;
// EFOpenError with the description of EILSEQ when the file gives no text (bytes after the mark
// that are not well-formed UTF-8, or U+0000 in the text), and of EFBIG when the text is larger
// than LargestText().
QByteArray ReadTextFile(const QString& path);

// Writes `chunks` (one write request each, continued on partial writes) as the new content of the
// regular file at `path`, symbolic links followed. A regular or new file is replaced through a
// temporary file in the same folder (mode, owner and extended attributes kept) so that a failed
// write leaves the old content; where that cannot keep what users rely on, the file is written
// in place, into room reserved first where the file system can. Raises EFCreateError when the
// file cannot be created or emptied or is not a regular file, EWriteError when a write fails.
void WriteWholeFile(const QString& path, std::initializer_list<QByteArrayView> chunks);
