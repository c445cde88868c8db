// SPDX-License-Identifier: GPL-3.0-or-later
// The text-file rules written a second time, plainly and without the codec's shortcuts, for the
// fuzz targets to compare against. Nothing here calls the code under test.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// Well-formed UTF-8: each sequence decoded to its scalar value, then rejected when it is cut off,
// overlong, a surrogate or above U+10FFFF.
bool ModelWellFormedUtf8(QByteArrayView bytes);

// Well-formed UTF-8 to UTF-16, U+FEFF kept wherever it stands.
QString ModelUtf8ToUtf16(QByteArrayView wellFormed);

// UTF-16 bytes to code units, unpaired surrogates kept, a last odd byte ignored.
QString ModelUtf16Units(QByteArrayView bytes, bool bigEndian);

// `text` with each code unit that is not part of a well-formed surrogate pair replaced by "?".
QString ModelReplaceLoneSurrogates(QStringView text);

// The mark a file starts with: 3 for UTF-8, 2 for UTF-16; 0 without one. `bigEndian` and `utf16`
// tell which.
qsizetype ModelMark(QByteArrayView bytes, bool* utf16, bool* bigEndian);

// The lines of a text as the settings store splits it: cut at its first NUL, CR LF and lone CR
// made LF, one break at the very end dropped, then split at LF. An empty text (after the cut) has
// no lines.
QByteArrayList ModelSplitLines(QByteArrayView text);

// What the text area holds after reading a file of `fileBytes`, as UTF-8 lines joined by LF: the
// mark, the strict decode (an unpaired surrogate of UTF-16 held as "?"), the rule that appends an
// LF to a text ending in LF unless it is exactly one LF, the split. Nothing when the file is
// refused: the bytes after the mark are not well-formed UTF-8, or the text holds U+0000.
std::optional<QByteArray> ModelTextFromFileBytes(QByteArrayView fileBytes);
