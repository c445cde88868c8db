// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-order marks and UTF-16 bytes built from code units, for files the tests write and read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <initializer_list>

inline const QByteArray kUtf8Bom("\xEF\xBB\xBF");
inline const QByteArray kUtf16LeBom("\xFF\xFE");
inline const QByteArray kUtf16BeBom("\xFE\xFF");

// A string of UTF-16 code units, lone surrogates included.
inline QString Units(std::initializer_list<char16_t> units) {
    QString text;
    for (const char16_t unit : units) {
        text.append(QChar(unit));
    }
    return text;
}

// The code units of `text` as bytes in the given byte order, no mark.
inline QByteArray Utf16Bytes(QStringView text, bool bigEndian) {
    QByteArray bytes;
    for (const QChar c : text) {
        const auto high = static_cast<char>(c.unicode() >> 8);
        const auto low = static_cast<char>(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The code units in `bytes` read in the given byte order; an odd last byte is dropped.
inline QString Utf16Units(const QByteArray& bytes, bool bigEndian) {
    QString units;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = char16_t(static_cast<unsigned char>(bytes[i]));
        const auto second = char16_t(static_cast<unsigned char>(bytes[i + 1]));
        units += QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    return units;
}
