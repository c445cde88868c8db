// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/fsynctimer.h"

#include <dlfcn.h>
#include <time.h>

#include <atomic>

namespace {

std::atomic<qint64> g_calls{0};
std::atomic<qint64> g_nanoseconds{0};

qint64 NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using FsyncFunction = int (*)(int);

// The C library's fsync, found past this executable's own definition.
FsyncFunction RealFsync() {
    static const auto real = reinterpret_cast<FsyncFunction>(dlsym(RTLD_NEXT, "fsync"));
    return real;
}

}  // namespace

// NOTE: a definition in the executable takes the place of the C library's for every caller in
// the process, the editor's save routine among them; it times the call and hands it on.
extern "C" int fsync(int fd) {
    const qint64 start = NowNs();
    const int result = RealFsync()(fd);
    g_nanoseconds += NowNs() - start;
    ++g_calls;
    return result;
}

FsyncTotals FsyncTotalsSoFar() {
    return {g_calls.load(), g_nanoseconds.load()};
}
