// SPDX-License-Identifier: GPL-3.0-or-later
// ReadInteger's rule on a text, written a second time for the fuzz targets to compare against.
#pragma once

#include <QStringView>
#include <optional>

// Leading spaces, one optional sign, then a hex prefix ("$", "x", "X", "0x", "0X") and hex
// digits whose value fits in 32 bits (a two's-complement pattern, negated after "-"), or decimal
// digits in the range of a 32-bit signed integer; nothing else. Digits are ASCII only.
std::optional<int> ModelStrToInt(QStringView text);
