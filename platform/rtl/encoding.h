// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/rtl/textcodec.h"

// The process-wide UTF-8 encoding object handed to saves. Its mark is EF BB BF.
class TEncoding {
public:
    static TEncoding* GetUTF8();
    TextEncoding Kind() const { return kind_; }

private:
    explicit TEncoding(TextEncoding kind) : kind_(kind) {}
    TextEncoding kind_;
};
