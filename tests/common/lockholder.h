// SPDX-License-Identifier: GPL-3.0-or-later
// A write lock on part of a file, held by a child process until released (locks of the test's
// own process never conflict with its reads).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QFile>
#include <QString>

class LockHolder {
  public:
    // Locks `length` bytes from `start` (0: to the end of the file) of the file at `path`.
    explicit LockHolder(const QString& path, off_t start = 0, off_t length = 0) {
        const QByteArray osPath = QFile::encodeName(path);
        if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(osPath.constData(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = start;
            lock.l_len = length;
            const char state = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'E';
            (void)!::write(toParent_[1], &state, 1);
            char go;
            (void)!::read(toChild_[0], &go, 1);
            ::_exit(0);
        }
        char state = 0;
        locked_ = pid_ > 0 && ::read(toParent_[0], &state, 1) == 1 && state == 'L';
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Locked() const { return locked_; }

    void Release() {
        if (pid_ > 0) {
            (void)!::write(toChild_[1], "x", 1);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        for (int* ends : {toChild_, toParent_}) {
            for (int i = 0; i < 2; ++i) {
                if (ends[i] >= 0) {
                    ::close(ends[i]);
                    ends[i] = -1;
                }
            }
        }
    }

  private:
    int toChild_[2] = {-1, -1};
    int toParent_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool locked_ = false;
};
