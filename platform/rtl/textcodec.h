// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

// The encodings a text or settings file may have, each told by its byte-order mark.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE };

// What a UTF-16 code unit that is not part of a well-formed surrogate pair becomes on its way
// through UTF-8. A text file's text is held as UTF-8, which cannot hold it: it becomes "?". The
// settings store keeps text, so it keeps the unit: as the three bytes UTF-8 would give its value
// (ED A0 80 to ED BF BF), a form only this codec's Kept mode reads back.
enum class LoneSurrogate { AsQuestionMark, Kept };

// The encoding the first bytes announce (EF BB BF, FF FE, FE FF, tested in that order) and the
// length of that mark; UTF-8 with a mark length of 0 when there is none.
TextEncoding DetectEncoding(QByteArrayView bytes, qsizetype* markLength);
// The byte-order mark of `encoding`.
QByteArrayView ByteOrderMark(TextEncoding encoding);

// Well-formed UTF-8 as the Unicode standard defines it (no overlongs, surrogates, or cut-off end).
bool IsWellFormedUtf8(QByteArrayView bytes);

// The text after the mark as UTF-8. UTF-8 is strict: malformed input gives an empty text and
// *malformed is set. UTF-16 code units are taken as they are, a last odd byte ignored, and an
// unpaired surrogate becomes what `lone` says.
QByteArray DecodeToUtf8(QByteArray bytesAfterMark, TextEncoding encoding, bool* malformed = nullptr,
                        LoneSurrogate lone = LoneSurrogate::AsQuestionMark);

// Calls `onLine` for each line of `utf8`, as the settings store reads them: lines end at CR, LF
// or CR LF; a break at the very end makes no further line; the first NUL ends the text (the line
// it interrupts still counts).
void ForEachLine(QByteArrayView utf8, const std::function<void(QByteArrayView)>& onLine);

// The whole text a text file's bytes give, as UTF-8 lines joined by LF (no LF after the last):
// mark, strict decode, the trailing-LF rule, the split into lines. Nothing when the bytes give
// no text the text area could show whole: those after the mark are not well-formed UTF-8, or
// the decoded text holds U+0000.
std::optional<QByteArray> TextFromFileBytes(QByteArray fileBytes);

// UTF-8 text as UTF-16, every character kept. (QString::fromUtf8 drops a U+FEFF at the start,
// which in the middle of a text or a line is an ordinary character.) With LoneSurrogate::Kept,
// the kept form of an unpaired surrogate gives the code unit back.
QString Utf8ToText(QByteArrayView utf8, LoneSurrogate lone = LoneSurrogate::AsQuestionMark);

// UTF-16 text in `encoding`, without a mark. For UTF-8 a code unit that is not part of a
// well-formed surrogate pair becomes "?"; UTF-16 keeps every code unit.
QByteArray EncodeText(QStringView text, TextEncoding encoding);
