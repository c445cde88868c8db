// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>

#include "platform/rtl/exception.h"
#include "platform/rtl/filenames.h"

namespace {

// Calls `call` again while a signal interrupts it.
template <typename Call>
auto RetryOnInterrupt(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// Closes a file descriptor when the scope ends, whatever way it ends.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    // Closes now; false (errno set) when the close reports a failed write.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        // NOTE: close is not retried on EINTR: on Linux the descriptor is gone either way.
        return ::close(fd) == 0 || errno == EINTR;
    }

  private:
    int fd_;
};

[[noreturn]] void RaiseOpenError(const QString& path, int code) {
    throw EFOpenError(FOpenErrorMessage(ExpandFileName(path), OsErrorText(code)));
}

[[noreturn]] void RaiseCreateError(const QString& path, int code) {
    throw EFCreateError(FCreateErrorMessage(ExpandFileName(path), OsErrorText(code)));
}

[[noreturn]] void RaiseWriteError() {
    throw EWriteError(WriteErrorMessage());
}

// Takes a shared lock on the whole file; 0, or the errno of a refusal. A file system that
// cannot lock is no refusal.
int TakeSharedLock(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    if (RetryOnInterrupt([&] { return ::fcntl(fd, F_SETLK, &lock); }) == 0) {
        return 0;
    }
    const int code = errno;
    return code == EINVAL || code == ENOLCK || code == EOPNOTSUPP ? 0 : code;
}

// Reads `size` bytes with one request, more only when the system returns less; a file that
// shrank meanwhile gives what it has. 0 or the errno of a failed read.
int ReadKnownSize(int fd, qsizetype size, QByteArray* content) {
    content->resize(size);
    char* data = content->data();
    qsizetype filled = 0;
    while (filled < size) {
        const ssize_t got =
            RetryOnInterrupt([&] { return ::read(fd, data + filled, size_t(size - filled)); });
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    content->truncate(filled);
    return 0;
}

// Reads to the end of a file that tells no size (pipes, devices, files under /proc).
int ReadToEnd(int fd, QByteArray* content) {
    qsizetype filled = 0;
    content->resize(64 * 1024);
    for (;;) {
        if (filled == content->size()) {
            content->resize(content->size() * 2);
        }
        const ssize_t got = RetryOnInterrupt(
            [&] { return ::read(fd, content->data() + filled, size_t(content->size() - filled)); });
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    content->truncate(filled);
    return 0;
}

// Writes each chunk with one request, continued where the system accepts only part of it.
// False when a write fails or accepts no byte.
bool WriteChunks(int fd, std::initializer_list<QByteArrayView> chunks) {
    for (const QByteArrayView chunk : chunks) {
        const char* data = chunk.data();
        qsizetype left = chunk.size();
        while (left > 0) {
            const ssize_t written =
                RetryOnInterrupt([&] { return ::write(fd, data, size_t(left)); });
            if (written <= 0) {
                return false;
            }
            data += written;
            left -= written;
        }
    }
    return true;
}

// Up to and including the last "/"; empty for a name in the working directory.
QByteArray FolderPart(const QByteArray& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

// Where a save to `path` lands once symbolic links are followed.
struct SaveTarget {
    QByteArray path;
    bool exists = false;
    struct stat info {};
};

// Follows symbolic links the way open() would; a dangling link leads to the path it names.
// Nothing when the path cannot be looked at (the in-place open then reports why).
std::optional<SaveTarget> ResolveLinks(QByteArray path) {
    constexpr int kMaxLinks = 40;  // the kernel's own limit
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        SaveTarget target;
        target.path = path;
        if (::lstat(path.constData(), &target.info) != 0) {
            if (errno == ENOENT) {
                return target;
            }
            return std::nullopt;
        }
        if (!S_ISLNK(target.info.st_mode)) {
            target.exists = true;
            return target;
        }
        QByteArray link(qsizetype(target.info.st_size) + 256, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (length < 0 || length == link.size()) {
            return std::nullopt;
        }
        link.truncate(length);
        path = link.startsWith('/') ? link : FolderPart(path) + link;
    }
    return std::nullopt;
}

// True when the file carries an access ACL, which a replacement file would not inherit.
bool HasAccessAcl(const QByteArray& path) {
    return ::getxattr(path.constData(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// A new file in the target's folder; removed again unless Commit() renamed it over the target.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        fd_.reset();
        if (!path_.isEmpty()) {
            ::unlink(path_.constData());
        }
    }

    // Creates the file with `mode` (less the umask); false when the folder does not allow it.
    bool Create(const QByteArray& target, mode_t mode) {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const qsizetype slash = target.lastIndexOf('/');
        const QByteArray prefix = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.';
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = prefix;
            for (int i = 0; i < 6; ++i) {
                name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
            }
            const int fd = RetryOnInterrupt([&] {
                return ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            });
            if (fd >= 0) {
                path_ = name;
                fd_.emplace(fd);
                return true;
            }
            if (errno != EEXIST) {
                return false;
            }
        }
        return false;
    }
    int Fd() const { return fd_->Get(); }
    bool Close() { return fd_->Close(); }
    // Renames the file over `target`; false (the file still ours) when that fails.
    bool Commit(const QByteArray& target) {
        if (::rename(path_.constData(), target.constData()) != 0) {
            return false;
        }
        path_.clear();
        return true;
    }

  private:
    QByteArray path_;
    std::optional<FileDescriptor> fd_;
};

// Makes the new content reach the disk before the rename publishes it.
bool FlushToDisk(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// Best effort: a rename is durable only once its folder is flushed as well.
void FlushFolder(const QByteArray& target) {
    QByteArray folder = FolderPart(target);
    if (folder.isEmpty()) {
        folder = ".";
    }
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces a regular or new file through a temporary file in its folder. False, with nothing
// changed, where that would lose what the file has (other names, owner, ACL) or is not possible;
// the caller then writes in place. Raises EWriteError when the new content cannot be written.
bool ReplaceThroughTemporaryFile(const QByteArray& osPath,
                                 std::initializer_list<QByteArrayView> chunks) {
    const std::optional<SaveTarget> target = ResolveLinks(osPath);
    if (!target) {
        return false;
    }
    const struct stat& old = target->info;
    if (target->exists) {
        if (!S_ISREG(old.st_mode) || old.st_nlink != 1 || HasAccessAcl(target->path)) {
            return false;
        }
        // The in-place open is the judge of whether this file may be written at all.
        const int probe =
            RetryOnInterrupt([&] { return ::open(target->path.constData(), O_RDWR | O_CLOEXEC); });
        if (probe < 0) {
            return false;
        }
        ::close(probe);
    }

    TemporaryFile temporary;
    // A new file gets 0666 less the umask from the kernel, as an in-place create would.
    if (!temporary.Create(target->path, target->exists ? 0600 : 0666)) {
        return false;
    }
    if (target->exists) {
        struct stat made {};
        if (::fstat(temporary.Fd(), &made) != 0) {
            return false;
        }
        // Owner first: a change of owner clears the set-user-ID and set-group-ID bits.
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(temporary.Fd(), old.st_uid, old.st_gid) != 0) {
            return false;
        }
        if (::fchmod(temporary.Fd(), old.st_mode & 07777) != 0) {
            return false;
        }
    }
    if (!WriteChunks(temporary.Fd(), chunks) || !FlushToDisk(temporary.Fd()) ||
        !temporary.Close()) {
        RaiseWriteError();
    }
    if (!temporary.Commit(target->path)) {
        return false;
    }
    FlushFolder(target->path);
    return true;
}

// Creates or empties the file at the path itself and writes the chunks into it.
void WriteInPlace(const QString& path, const QByteArray& osPath,
                  std::initializer_list<QByteArrayView> chunks) {
    const int fd = RetryOnInterrupt(
        [&] { return ::open(osPath.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    if (fd < 0) {
        RaiseCreateError(path, errno);
    }
    FileDescriptor file(fd);
    if (!WriteChunks(fd, chunks) || !file.Close()) {
        RaiseWriteError();
    }
}

}  // namespace

QByteArray ReadWholeFile(const QString& path) {
    const QByteArray osPath = ToOsPath(path);
    // NOTE: O_NONBLOCK only so that opening a FIFO without a writer does not hang; it is
    // cleared again before reading.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(osPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) {
        RaiseOpenError(path, errno);
    }
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        RaiseOpenError(path, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        RaiseOpenError(path, EISDIR);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        RaiseOpenError(path, errno);
    }
    if (const int refused = TakeSharedLock(fd); refused != 0) {
        RaiseOpenError(path, refused);
    }
    QByteArray content;
    const int failed = S_ISREG(info.st_mode) && info.st_size > 0
                           ? ReadKnownSize(fd, qsizetype(info.st_size), &content)
                           : ReadToEnd(fd, &content);
    if (failed != 0) {
        RaiseOpenError(path, failed);
    }
    return content;
}

void WriteWholeFile(const QString& path, std::initializer_list<QByteArrayView> chunks) {
    const QByteArray osPath = ToOsPath(path);
    if (!ReplaceThroughTemporaryFile(osPath, chunks)) {
        WriteInPlace(path, osPath, chunks);
    }
}
