// SPDX-License-Identifier: GPL-3.0-or-later
// Files of every kind but regular, in a folder: what the editor must neither read nor write.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

// In the folder: "fifo" (nobody at its other end), "busy fifo" (a writer and a reader held
// open, idle), "socket" (bound, not listening), "device" (a node of the null device for root,
// so that a save that wrongly replaced it would not hit the system's; a link to /dev/null for
// others), and "link to <each>".
class OddKinds {
  public:
    explicit OddKinds(const QString& folder) : folder_(folder) {
        ::mkfifo(Os("fifo").constData(), 0666);
        ::mkfifo(Os("busy fifo").constData(), 0666);
        busy_ = ::open(Os("busy fifo").constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        socket_ = BindSocket(Os("socket"));
        if (::mknod(Os("device").constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            ::symlink("/dev/null", Os("device").constData());
        }
        for (const char* name : {"fifo", "busy fifo", "socket", "device"}) {
            ::symlink(name, Os(QByteArray("link to ") + name).constData());
        }
    }
    ~OddKinds() {
        ::close(busy_);
        ::close(socket_);
    }
    OddKinds(const OddKinds&) = delete;
    OddKinds& operator=(const OddKinds&) = delete;

    static constexpr const char* kNames[] = {"fifo",           "busy fifo",     "socket",
                                             "device",         "link to fifo",  "link to busy fifo",
                                             "link to socket", "link to device"};

    bool Ready() const { return busy_ >= 0 && socket_ >= 0; }
    // True when nothing was written into the busy FIFO.
    bool BusyFifoEmpty() const {
        char byte;
        return ::read(busy_, &byte, 1) < 0 && errno == EAGAIN;
    }

  private:
    QByteArray Os(const QByteArray& name) const { return QFile::encodeName(folder_) + '/' + name; }
    // Binds a Unix socket at `path`; the descriptor, or -1.
    static int BindSocket(const QByteArray& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path) {
            return -1;
        }
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    QString folder_;
    int busy_ = -1;
    int socket_ = -1;
};
