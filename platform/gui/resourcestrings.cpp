// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/resourcestrings.h"

namespace {
// LoadResourceStrings fills this table and ResourceStrings hands out a reference to it.
TResourceStrings g_strings;
}

void LoadResourceStrings() {
    g_strings.captions[mtWarning] = QStringLiteral("警告");
    g_strings.captions[mtError] = QStringLiteral("エラー");
    g_strings.captions[mtInformation] = QStringLiteral("情報");
    g_strings.captions[mtConfirmation] = QStringLiteral("確認");
    g_strings.captions[mtCustom] = QString();
    const char16_t* const buttons[] = {u"はい",         u"いいえ",     u"OK",     u"キャンセル",
                                       u"中止",         u"再試行",     u"無視",   u"すべて",
                                       u"すべていいえ", u"すべてはい", u"ヘルプ", u"閉じる"};
    // Index i of the table fills buttons[i], so the table's order must follow the button kinds,
    // and mbClose is its last entry.
    for (int i = 0; i <= mbClose; ++i)
        g_strings.buttons[i] = QString::fromUtf16(buttons[i]);
}

const TResourceStrings& ResourceStrings() {
    return g_strings;
}
