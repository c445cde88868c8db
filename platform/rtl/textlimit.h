// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// The largest text the text area holds, in UTF-8 bytes. The engine keeps its line starts in int
// and halves sums of two line numbers in that type; a text of N bytes has up to N + 1 lines, so
// 2 * (N + 1) must stay within INT_MAX. A text's UTF-16 code units never outnumber its UTF-8
// bytes, so the same figure bounds the int positions the memo counts in code units.
inline constexpr qsizetype kLargestText = (qsizetype(1) << 30) - 2;

// kLargestText, or the lower figure a test has set.
qsizetype LargestText();

// Files larger than this are refused before any byte of them is read: the largest text as
// UTF-16 after its byte-order mark, two bytes for each character of plain text.
qsizetype LargestTextFile();

// Lowers LargestText() while it lives, so that tests can reach the bound with small files.
class ScopedLargestText {
  public:
    explicit ScopedLargestText(qsizetype bytes);
    ~ScopedLargestText();
    ScopedLargestText(const ScopedLargestText&) = delete;
    ScopedLargestText& operator=(const ScopedLargestText&) = delete;

  private:
    qsizetype previous_;
};
