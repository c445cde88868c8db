// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/codecmodel.h"

#include <QStringDecoder>

namespace {

bool IsHigh(char16_t unit) {
    // High surrogates run from D800 to DBFF; IsLow covers DC00 to DFFF.
    return unit >= 0xD800 && unit < 0xDC00;
}
bool IsLow(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

}  // namespace

bool ModelWellFormedUtf8(QByteArrayView bytes) {
    // The smallest value each sequence length may carry, indexed by length; anything below it is
    // overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        // This counts the lead byte's leading 1 bits. A count of 0 is ASCII, 1 is a stray
        // continuation byte, and 5 or more is never valid.
        while (length < 8 && (lead & (0x80 >> length)) != 0) {
            ++length;
        }
        if (length == 0) {
            ++i;
            continue;
        }
        if (length == 1 || length > 4 || i + length > bytes.size()) {
            return false;
        }
        // The mask keeps the bits after the length prefix. For example, lead E3 has length 3, 0x7F
        // >> 3 = 0x0F, and the value starts at 3.
        char32_t value = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            value = value << 6 | (next & 0x3F);
        }
        // For example, C0 80 decodes to 0, which is below kSmallest[2] = 0x80, so it is rejected
        // as overlong.
        if (value < kSmallest[length] || (value >= 0xD800 && value < 0xE000) || value > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

// NOTE: QString::fromUtf8 drops a U+FEFF at the very start; the decoder told to convert it
// keeps it.
QString ModelUtf8ToUtf16(QByteArrayView wellFormed) {
    // Stateless makes each call start fresh, and ConvertInitialBom keeps a leading U+FEFF as a
    // character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder(wellFormed);
}

QString ModelUtf16Units(QByteArrayView bytes, bool bigEndian) {
    QString text;
    // Requiring i + 1 < size drops a last odd byte.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    return text;
}

QString ModelReplaceLoneSurrogates(QStringView text) {
    QString result = text.toString();
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t unit = result.at(i).unicode();
        // A valid pair is stepped over as a whole, so its low unit is not seen again on its own.
        if (IsHigh(unit) && i + 1 < result.size() && IsLow(result.at(i + 1).unicode())) {
            ++i;
        } else if (IsHigh(unit) || IsLow(unit)) {
            // The replacement keeps the length, so the indexes stay valid.
            result[i] = u'?';
        }
    }
    return result;
}

qsizetype ModelMark(QByteArrayView bytes, bool* utf16, bool* bigEndian) {
    *utf16 = false;
    *bigEndian = false;
    // Checks run in this order, and an input shorter than a mark gets 0.
    if (bytes.size() >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF') {
        return 3;
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        *utf16 = true;
        return 2;
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        *utf16 = true;
        *bigEndian = true;
        return 2;
    }
    return 0;
}

QByteArrayList ModelSplitLines(QByteArrayView text) {
    QByteArray cut = text.toByteArray();
    // Everything from the first NUL on is dropped before anything else.
    const qsizetype nul = cut.indexOf('\0');
    if (nul >= 0) {
        cut.truncate(nul);
    }
    if (cut.isEmpty()) {
        return {};
    }
    // CR LF is replaced first, so it becomes one LF and not two. For example, "a\r\r\nb" becomes
    // "a\n\nb".
    cut.replace("\r\n", "\n").replace('\r', '\n');
    // Only one final break goes: "a\n\n" becomes "a\n" and splits into "a" and "".
    if (cut.endsWith('\n')) {
        cut.chop(1);
    }
    return cut.split('\n');
}

std::optional<QByteArray> ModelTextFromFileBytes(QByteArrayView fileBytes) {
    bool utf16 = false;
    bool bigEndian = false;
    const QByteArrayView body = fileBytes.sliced(ModelMark(fileBytes, &utf16, &bigEndian));
    QString units;
    if (utf16) {
        units = ModelReplaceLoneSurrogates(ModelUtf16Units(body, bigEndian));
    } else if (ModelWellFormedUtf8(body)) {
        units = ModelUtf8ToUtf16(body);
    } else {
        return std::nullopt;
    }
    // A U+0000 refuses the file even when it comes from UTF-16.
    if (units.contains(QChar(0))) {
        return std::nullopt;
    }
    QByteArray text = units.toUtf8();
    // For example, "a\n" becomes "a\n\n", and the split and join then give "a\n" back, so a text's
    // final LF survives.
    if (text.endsWith('\n') && text != "\n") {
        text += '\n';
    }
    return ModelSplitLines(text).join('\n');
}
