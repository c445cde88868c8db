// SPDX-License-Identifier: GPL-3.0-or-later
// The settings-file rules written a second time, as plainly as they read, for the fuzz target to
// compare the INI store against. Nothing here calls the code under test.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct ModelIniSection {
    QString name;
    QStringList lines;  // "key=value" or a text without "="
};

struct ModelIni {
    bool utf16 = false;
    bool bigEndian = false;
    bool undecodable = false;  // UTF-8 that is not well-formed: read as empty
    QList<ModelIniSection> sections;
};

// A store read from a file's bytes: mark, strict decode, split into lines, then the parse
// (trim, skip blank and ";" lines, headers, lines before the first header dropped, key lines
// trimmed around the first "="). An unpaired surrogate of a UTF-16 file is held as it is.
ModelIni ModelIniParse(QByteArrayView fileBytes);

// `text` without the characters U+0000 to U+0020 at either end.
QString ModelTrim(QString text);

// Names match when their upper-case forms are equal, each character upper-cased on its own.
bool ModelSameName(QStringView a, QStringView b);

// The value after the first "=" of the first matching key line of the first matching section.
std::optional<QString> ModelIniRead(const ModelIni& ini, QStringView section, QStringView key);

// Replaces the first matching key line in its place or appends one, the section too if need be.
void ModelIniWrite(ModelIni* ini, const QString& section, const QString& key, const QString& value);

// The bytes written back: the mark, then per section its header, its lines and an empty line,
// each ending in LF. UTF-16 keeps every code unit; UTF-8 writes "?" for an unpaired surrogate.
QByteArray ModelIniBytes(const ModelIni& ini);
