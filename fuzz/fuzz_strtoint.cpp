// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the rule by which ReadInteger reads a settings value.
//
// Properties, from that rule (leading spaces, one optional sign, a hex prefix "$", "x", "X", "0x"
// or "0X" with hex digits that fit in 32 bits taken as a two's-complement pattern, or decimal
// digits in the 32-bit range; anything else is no integer):
// 1. TryStrToInt accepts exactly the texts the model in intmodel.cpp accepts, with its value.
//    The input is tried as Latin-1 (each byte one character, so the fuzzer plays with signs,
//    prefixes and digits directly) and, when it is well-formed UTF-8, as UTF-8 (full-width digits
//    and other look-alikes must be refused).
// 2. What WriteInteger stores for a value (its decimal text) reads back as that value.
#include <cstddef>
#include <cstdint>

#include "fuzz/codecmodel.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/intmodel.h"
#include "platform/rtl/inifile.h"

namespace {

void Check(const QString& text) {
    int value = 0;
    const bool valid = TryStrToInt(text, &value);
    const std::optional<int> expected = ModelStrToInt(text);
    FuzzCheck(valid == expected.has_value(), "1: accepted exactly when the rule accepts");
    if (!valid) {
        return;
    }
    FuzzCheck(value == *expected, "1: the value the rule gives");
    int again = 0;
    FuzzCheck(TryStrToInt(QString::number(value), &again) && again == value,
              "2: a written integer reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(data, static_cast<qsizetype>(size));
    Check(QString::fromLatin1(bytes));
    if (ModelWellFormedUtf8(bytes)) {
        Check(ModelUtf8ToUtf16(bytes));
    }
    return 0;
}
