// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Records argc/argv once at process start; ParamStr(0) reads argument 0 back.
void SetProcessArguments(int argc, char** argv);
// Argument `index` as text; empty when there is none.
QString ParamStr(int index);

// The path with its extension replaced by `ext`: only a "." after the last "/" counts, and not
// one that is the first character of the path.
QString ChangeFileExt(const QString& path, const QString& ext);
// Up to and including the last "/", or empty.
QString ExtractFilePath(const QString& path);
// After the last "/"; the whole path when it has none.
QString ExtractFileName(const QString& path);
// True when the path names something that is not a folder, symbolic links followed.
bool FileExists(const QString& path);
// A relative path made absolute against the working directory (no link resolution).
QString ExpandFileName(const QString& path);

// Paths cross to the operating system as UTF-8.
QByteArray ToOsPath(const QString& path);
QString FromOsPath(const char* path);
