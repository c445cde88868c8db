// SPDX-License-Identifier: GPL-3.0-or-later
// Time spent in fsync by this process, so that a save's flush to disk can be told apart from
// its write.
#pragma once

#include <QtGlobal>

struct FsyncTotals {
    qint64 calls = 0;
    qint64 nanoseconds = 0;
};

// The fsync calls made so far and the time they took.
FsyncTotals FsyncTotalsSoFar();
