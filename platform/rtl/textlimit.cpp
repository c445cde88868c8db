// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/textlimit.h"

namespace {

qsizetype largestText = kLargestText;

}  // namespace

qsizetype LargestText() {
    return largestText;
}

qsizetype LargestTextFile() {
    // At kLargestText this is 2 + 2 * (2^30 - 2) = 2^31 - 2 bytes, the mark plus two bytes per
    // character.
    return 2 + 2 * largestText;
}

ScopedLargestText::ScopedLargestText(qsizetype bytes) : previous_(largestText) {
    largestText = bytes;
}

ScopedLargestText::~ScopedLargestText() {
    largestText = previous_;
}
