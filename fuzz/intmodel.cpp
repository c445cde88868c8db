// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/intmodel.h"

#include <cstdint>

namespace {

// The value of ASCII digit `c` in `base`, or -1.
int DigitValue(char16_t c, int base) {
    int value = -1;
    if (c >= u'0' && c <= u'9') {
        value = c - u'0';
    } else if (c >= u'a' && c <= u'z') {
        value = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'Z') {
        value = c - u'A' + 10;
    }
    // Letters run 10 to 35 and are then cut by the base; e.g. 'g' gives 16, not below 16, so it is
    // no hex digit.
    return value < base ? value : -1;
}

}  // namespace

// Digits are checked first, then leading zeros dropped and the significant digits counted, so
// that no value is ever built that could overflow.
std::optional<int> ModelStrToInt(QStringView text) {
    qsizetype i = 0;
    // Only U+0020 is skipped, not tabs or other blanks.
    while (i < text.size() && text[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QStringView rest = text.sliced(i);
    int base = 10;
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        base = 16;
        rest = rest.sliced(2);
    } else if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        base = 16;
        rest = rest.sliced(1);
    }
    // A sign or prefix alone, such as "-", "$" or "0x", is no integer.
    if (rest.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : rest) {
        if (DigitValue(c.unicode(), base) < 0) {
            return std::nullopt;
        }
    }
    // One zero is kept, so "000" reads as 0.
    while (rest.size() > 1 && rest.front() == u'0') {
        rest = rest.sliced(1);
    }
    // At most 8 hex digits (up to FFFFFFFF) or 10 decimal ones (up to 9999999999), both well
    // inside 64 bits.
    if (rest.size() > (base == 16 ? 8 : 10)) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (const QChar c : rest) {
        magnitude = magnitude * base + DigitValue(c.unicode(), base);
    }
    if (base == 16) {
        const auto pattern = static_cast<std::uint32_t>(magnitude);
        // E.g. "$FFFFFFFF" is the pattern of -1, and "-$1" gives 0u - 1, also -1.
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // E.g. "-2147483648" is in range, but "2147483648" is refused.
    if (value < INT32_MIN || value > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}
