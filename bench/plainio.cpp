// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/plainio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <memory>

// Times three complete attempts, each from open through close, including the buffer's allocation,
// and keeps the smallest. If an open fails on any attempt, it returns -1 at once and drops the
// times already taken.
qint64 PlainReadNs(const QString& path) {
    qint64 best = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QElapsedTimer timer;
        timer.start();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat info {};
        ::fstat(fd, &info);
        const auto size = std::size_t(info.st_size);
        // The buffer is sized from fstat's st_size, so the loop below reads at most that many
        // bytes.
        const std::unique_ptr<char[]> buffer(new char[size]);
        std::size_t filled = 0;
        while (filled < size) {
            const ssize_t got = ::read(fd, buffer.get() + filled, size - filled);
            // End of file or an error ends the loop; the time up to then still counts.
            if (got <= 0)
                break;
            filled += std::size_t(got);
        }
        ::close(fd);
        const qint64 elapsed = timer.nsecsElapsed();
        best = best < 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

// Only one attempt is made here. The time covers open, the write loop, fsync and close, but not
// the removal.
qint64 PlainWriteNs(const QString& path, const QByteArray& bytes) {
    QElapsedTimer timer;
    timer.start();
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put =
            ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (put <= 0)
            break;
        written += put;
    }
    ::fsync(fd);
    ::close(fd);
    const qint64 elapsed = timer.nsecsElapsed();
    // The file is removed after the clock is read, so the unlink is not in the figure.
    QFile::remove(path);
    return elapsed;
}
