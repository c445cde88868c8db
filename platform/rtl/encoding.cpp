// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/encoding.h"

// Made on first use and never released: saves hand it around as a plain pointer.
TEncoding* TEncoding::GetUTF8() {
    static TEncoding utf8(TextEncoding::Utf8);
    return &utf8;
}
