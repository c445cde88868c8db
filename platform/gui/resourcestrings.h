// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "platform/gui/dialogservice.h"

// The platform's fixed texts: dialog captions and button labels. Loaded once, before any window.
struct TResourceStrings {
    QString captions[mtCustom + 1];
    QString buttons[mbClose + 1];
};

void LoadResourceStrings();
const TResourceStrings& ResourceStrings();
