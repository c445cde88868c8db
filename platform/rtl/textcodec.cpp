// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/textcodec.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr char kUtf16LEMark[] = "\xFF\xFE";
constexpr char kUtf16BEMark[] = "\xFE\xFF";

constexpr char16_t kQuestionMark = u'?';

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// True when the 8 bytes at `p` are all below 0x80.
bool EightAscii(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Appends the UTF-8 form of scalar value `cp` at `out` and returns the position after it.
char* PutUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// `units` UTF-16 code units, read through `unitAt`, as UTF-8. UTF-8 cannot hold an unpaired
// surrogate (a high one at the very end included): it becomes "?" or its kept form.
template <class UnitAt>
QByteArray Utf16UnitsToUtf8(qsizetype units, UnitAt unitAt, LoneSurrogate lone) {
    // A unit gives at most 3 bytes; a pair of units gives 4.
    QByteArray result(units * 3, Qt::Uninitialized);
    char* out = result.data();
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
            const char16_t low = unitAt(++i);
            out = PutUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
        } else if ((IsHighSurrogate(unit) || IsLowSurrogate(unit)) &&
                   lone == LoneSurrogate::AsQuestionMark) {
            *out++ = static_cast<char>(kQuestionMark);
        } else {
            out = PutUtf8(out, unit);
        }
    }
    result.truncate(out - result.constData());
    return result;
}

// UTF-16 bytes in the given order to UTF-8; a last odd byte is ignored.
QByteArray Utf16ToUtf8(QByteArrayView bytes, bool bigEndian, LoneSurrogate lone) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    return Utf16UnitsToUtf8(
        bytes.size() / 2,
        [in, bigEndian](qsizetype i) -> char16_t {
            const unsigned first = in[2 * i];
            const unsigned second = in[2 * i + 1];
            return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
        },
        lone);
}

// Rewrites `text` in place so that CR LF and a lone CR each become one LF; returns the new size.
qsizetype FoldCarriageReturns(char* text, qsizetype size) {
    char* cr = static_cast<char*>(std::memchr(text, '\r', size));
    if (cr == nullptr) {
        return size;
    }
    const char* end = text + size;
    char* out = cr;
    const char* in = cr;
    while (in < end) {
        // `in` is at a CR here.
        *out++ = '\n';
        ++in;
        if (in < end && *in == '\n') {
            ++in;
        }
        const char* next = static_cast<const char*>(std::memchr(in, '\r', end - in));
        const qsizetype run = (next == nullptr ? end : next) - in;
        std::memmove(out, in, run);
        out += run;
        in += run;
    }
    return out - text;
}

}  // namespace

TextEncoding DetectEncoding(QByteArrayView bytes, qsizetype* markLength) {
    if (bytes.startsWith(QByteArrayView(kUtf8Mark))) {
        *markLength = 3;
        return TextEncoding::Utf8;
    }
    if (bytes.startsWith(QByteArrayView(kUtf16LEMark))) {
        *markLength = 2;
        return TextEncoding::Utf16LE;
    }
    if (bytes.startsWith(QByteArrayView(kUtf16BEMark))) {
        *markLength = 2;
        return TextEncoding::Utf16BE;
    }
    *markLength = 0;
    return TextEncoding::Utf8;
}

QByteArrayView ByteOrderMark(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
            return QByteArrayView(kUtf16LEMark);
        case TextEncoding::Utf16BE:
            return QByteArrayView(kUtf16BEMark);
        case TextEncoding::Utf8:
            break;
    }
    return QByteArrayView(kUtf8Mark);
}

// Follows Unicode's table of well-formed UTF-8 byte sequences: the second byte's range depends on
// the lead (E0, ED, F0, F4 narrow it), which rules out overlongs, surrogates and values above
// U+10FFFF.
bool IsWellFormedUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            // Text is mostly ASCII: skip it eight bytes at a time.
            ++p;
            while (end - p >= 8 && EightAscii(p)) {
                p += 8;
            }
            continue;
        }
        const unsigned char lead = *p;
        qsizetype length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (end - p < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (qsizetype i = 2; i < length; ++i) {
            if (!IsContinuation(p[i])) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

QByteArray DecodeToUtf8(QByteArray bytesAfterMark, TextEncoding encoding, bool* malformed,
                        LoneSurrogate lone) {
    if (malformed != nullptr) {
        *malformed = false;
    }
    switch (encoding) {
        case TextEncoding::Utf16LE:
            return Utf16ToUtf8(bytesAfterMark, false, lone);
        case TextEncoding::Utf16BE:
            return Utf16ToUtf8(bytesAfterMark, true, lone);
        case TextEncoding::Utf8:
            break;
    }
    if (!IsWellFormedUtf8(bytesAfterMark)) {
        if (malformed != nullptr) {
            *malformed = true;
        }
        return {};
    }
    return bytesAfterMark;
}

void ForEachLine(QByteArrayView utf8, const std::function<void(QByteArrayView)>& onLine) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end && *p != '\0') {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n' && *p != '\0') {
            ++p;
        }
        onLine(QByteArrayView(start, p - start));
        if (p < end && *p == '\r') {
            ++p;
        }
        if (p < end && *p == '\n') {
            ++p;
        }
    }
}

// Splitting into lines and joining them by LF turns every line break into one LF and drops a
// break at the end; the trailing-LF rule keeps that last LF instead. So the text is rewritten in
// place rather than split.
std::optional<QByteArray> TextFromFileBytes(QByteArray fileBytes) {
    qsizetype markLength = 0;
    const TextEncoding encoding = DetectEncoding(fileBytes, &markLength);
    fileBytes.remove(0, markLength);  // cheap: the array only moves its start
    bool malformed = false;
    QByteArray text = DecodeToUtf8(std::move(fileBytes), encoding, &malformed);

    // U+0000 is the one character whose UTF-8 form holds a zero byte. Lines cannot hold it, so
    // such a text would show cut.
    const char* const data = text.constData();
    if (malformed || std::memchr(data, '\0', text.size()) != nullptr) {
        return std::nullopt;
    }
    if (std::memchr(data, '\r', text.size()) == nullptr) {
        // Nothing to rewrite: the lines joined by LF are the text itself.
        if (text.size() == 1 && text.at(0) == '\n') {
            return QByteArray();
        }
        return text;
    }
    const bool keepLastBreak = text.size() > 1 && text.endsWith('\n');
    qsizetype size = FoldCarriageReturns(text.data(), text.size());
    if (!keepLastBreak && size > 0 && text.at(size - 1) == '\n') {
        --size;
    }
    text.truncate(size);
    return text;
}

QString Utf8ToText(QByteArrayView utf8, LoneSurrogate lone) {
    if (lone == LoneSurrogate::Kept) {
        // In UTF-8 a lead byte ED takes 80 to 9F next; A0 to BF after it is a kept surrogate.
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        QString text;
        qsizetype start = 0;
        for (qsizetype i = 0; i + 2 < utf8.size(); ++i) {
            if (p[i] == 0xED && p[i + 1] >= 0xA0) {
                text += Utf8ToText(utf8.sliced(start, i - start));
                text += QChar(char16_t(0xD000 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F)));
                i += 2;
                start = i + 1;
            }
        }
        if (start > 0) {
            return text + Utf8ToText(utf8.sliced(start));
        }
    }
    QString text = QString::fromUtf8(utf8);
    if (utf8.startsWith(kUtf8Mark))
        text.prepend(QChar(0xFEFF));
    return text;
}

QByteArray EncodeText(QStringView text, TextEncoding encoding) {
    const char16_t* in = text.utf16();
    const qsizetype units = text.size();
    if (encoding != TextEncoding::Utf8) {
        const bool bigEndian = encoding == TextEncoding::Utf16BE;
        QByteArray result(units * 2, Qt::Uninitialized);
        char* out = result.data();
        for (qsizetype i = 0; i < units; ++i) {
            const char16_t unit = in[i];
            const auto high = static_cast<char>(unit >> 8);
            const auto low = static_cast<char>(unit & 0xFF);
            *out++ = bigEndian ? high : low;
            *out++ = bigEndian ? low : high;
        }
        return result;
    }
    return Utf16UnitsToUtf8(
        units, [in](qsizetype i) { return in[i]; }, LoneSurrogate::AsQuestionMark);
}
