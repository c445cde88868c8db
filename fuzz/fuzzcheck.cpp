// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fuzzcheck.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Lays each UTF-16 code unit out as two bytes, high byte first, so the hex dump of FuzzFailure
// shows whole units; e.g. U+00E9 becomes 00 E9 and U+D800 becomes D8 00.
QByteArray Units(QStringView text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() >> 8);
        bytes += static_cast<char>(c.unicode() & 0xFF);
    }
    return bytes;
}

}  // namespace

void FuzzFailure(const char* property) {
    std::fprintf(stderr, "\nproperty failed: %s\n", property);
    std::abort();
}

void FuzzFailure(const char* property, const QByteArray& got, const QByteArray& expected) {
    std::fprintf(stderr, "\nproperty failed: %s\n  got:      %s\n  expected: %s\n", property,
                 got.toHex(' ').constData(), expected.toHex(' ').constData());
    std::abort();
}

// The texts are compared code unit by code unit, so an unpaired surrogate counts as a difference
// of its own.
void FuzzCheckEqual(QStringView got, QStringView expected, const char* property) {
    if (got != expected) {
        FuzzFailure(property, Units(got), Units(expected));
    }
}
