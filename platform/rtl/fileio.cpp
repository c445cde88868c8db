// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <utility>

#include "platform/rtl/exception.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/textcodec.h"
#include "platform/rtl/textlimit.h"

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

// Reads the file to its end into *content, with one request of the size the file reports and
// more only when the system returns less or the file reports no size (files under /proc).
// 0, EFBIG once more than `largest` bytes arrive, or the errno of a failed read.
int ReadToEnd(int fd, qsizetype reportedSize, qsizetype largest, QByteArray* content) {
    constexpr qsizetype kFirstSizeUnknown = 64 * 1024;
    content->resize(reportedSize > 0 ? reportedSize : std::min(kFirstSizeUnknown, largest + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == content->size()) {
            if (filled == reportedSize || filled > largest) {
                break;
            }
            content->resize(std::min(filled * 2, largest + 1));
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
    if (filled > largest) {
        return EFBIG;
    }
    content->truncate(filled);
    return 0;
}

// What a refusal of a file that is not UTF-8 or UTF-16 text, or holds U+0000, reports: the
// system's words for bytes that are no character ("Invalid or incomplete multibyte or wide
// character").
constexpr int kNotText = EILSEQ;

// What a refusal of anything but a regular file reports. A FIFO, a socket or a device could
// block the editor for ever or never end, so the editor neither reads nor writes them.
constexpr int kNotRegularFile = EOPNOTSUPP;

// Opens the regular file at the path (`flags` as for open) without ever blocking: what stands
// there is looked at before it is opened and again once it is, so that a FIFO or a device put
// there in between is refused too. A descriptor, or -1 with errno set: EISDIR for a folder,
// kNotRegularFile for any other kind.
int OpenRegularFile(const QByteArray& osPath, int flags, mode_t mode, struct stat* info) {
    if (::stat(osPath.constData(), info) == 0 && !S_ISREG(info->st_mode) &&
        !S_ISDIR(info->st_mode)) {
        errno = kNotRegularFile;
        return -1;
    }
    const int fd = RetryOnInterrupt([&] {
        return ::open(osPath.constData(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    });
    if (fd < 0) {
        return -1;
    }
    int code = 0;
    if (::fstat(fd, info) != 0) {
        code = errno;
    } else if (!S_ISREG(info->st_mode)) {
        code = S_ISDIR(info->st_mode) ? EISDIR : kNotRegularFile;
    } else if (const int status = ::fcntl(fd, F_GETFL);
               status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
        code = errno;
    }
    if (code != 0) {
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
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

// Fetches a value whose size is asked for first (listxattr, getxattr): `call(buffer, size)` with
// no buffer gives the size. Asked again when the value grew in between. 0 or the errno.
template <typename Call>
int FetchSized(Call call, QByteArray* value) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) {
            return errno;
        }
        value->resize(qsizetype(size));
        const ssize_t got = call(value->data(), size_t(size));
        if (got >= 0) {
            value->truncate(got);
            return 0;
        }
        if (errno != ERANGE) {
            return errno;
        }
    }
}

// Gives the open file `to` every extended attribute of the file at `from` (user notes,
// security labels, capabilities). False when one cannot be read or set, so that a replacement
// would lose it.
bool CopyExtendedAttributes(const QByteArray& from, int to) {
    QByteArray names;
    if (const int failed = FetchSized(
            [&](char* buffer, size_t size) { return ::listxattr(from.constData(), buffer, size); },
            &names);
        failed != 0) {
        return failed == ENOTSUP;  // a file system without attributes: nothing to lose
    }
    for (qsizetype start = 0; start < names.size();) {
        const char* name = names.constData() + start;
        start += qsizetype(qstrlen(name)) + 1;
        QByteArray value;
        if (const int failed = FetchSized(
                [&](char* buffer, size_t size) {
                    return ::getxattr(from.constData(), name, buffer, size);
                },
                &value);
            failed != 0) {
            if (failed == ENODATA) {  // removed meanwhile
                continue;
            }
            return false;
        }
        if (::fsetxattr(to, name, value.constData(), size_t(value.size()), 0) != 0) {
            return false;
        }
    }
    return true;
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
// changed, where that would lose what the file has (other names, owner, ACL, an extended
// attribute) or is not possible; the caller then writes in place. Raises EWriteError when the
// new content cannot be written.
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
        const int probe = RetryOnInterrupt([&] {
            return ::open(target->path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        });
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
        if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(temporary.Fd(), old.st_uid, old.st_gid) != 0) {
            return false;
        }
    }
    if (!WriteChunks(temporary.Fd(), chunks)) {
        RaiseWriteError();
    }
    // After the owner and the content: a change of owner clears the set-user-ID and
    // set-group-ID bits, and a write clears file capabilities.
    if (target->exists && (::fchmod(temporary.Fd(), old.st_mode & 07777) != 0 ||
                           !CopyExtendedAttributes(target->path, temporary.Fd()))) {
        return false;
    }
    if (!FlushToDisk(temporary.Fd()) || !temporary.Close()) {
        RaiseWriteError();
    }
    if (!temporary.Commit(target->path)) {
        return false;
    }
    FlushFolder(target->path);
    return true;
}

// Reserves room for `size` bytes from the start of the file; 0, or the errno of a refusal.
int Reserve(int fd, qsizetype size) {
    if (size == 0) {
        return 0;
    }
    return RetryOnInterrupt([&] { return ::fallocate(fd, 0, 0, off_t(size)); }) == 0 ? 0 : errno;
}

// Writes the chunks over the file at the path itself, creating it when it is missing. The room
// for the new content is reserved before any old byte is overwritten, and the old tail is cut
// only once the new content is written, so that a disk too full for it leaves the old content
// whole. Where the file system cannot reserve, the file is cut to zero length first.
void WriteInPlace(const QString& path, const QByteArray& osPath,
                  std::initializer_list<QByteArrayView> chunks) {
    struct stat old {};
    const int fd = OpenRegularFile(osPath, O_RDWR | O_CREAT, 0666, &old);
    if (fd < 0) {
        RaiseCreateError(path, errno);
    }
    FileDescriptor file(fd);
    qsizetype size = 0;
    for (const QByteArrayView chunk : chunks) {
        size += chunk.size();
    }
    if (const int refused = Reserve(fd, size); refused == EOPNOTSUPP || refused == ENOSYS) {
        if (RetryOnInterrupt([&] { return ::ftruncate(fd, 0); }) != 0) {
            RaiseCreateError(path, errno);
        }
    } else if (refused != 0) {
        // A refused reservation may have grown the file in part.
        RetryOnInterrupt([&] { return ::ftruncate(fd, old.st_size); });
        RaiseWriteError();
    }
    if (!WriteChunks(fd, chunks) ||
        RetryOnInterrupt([&] { return ::ftruncate(fd, off_t(size)); }) != 0 || !file.Close()) {
        RaiseWriteError();
    }
}

}  // namespace

QByteArray ReadWholeFile(const QString& path) {
    struct stat info {};
    const int fd = OpenRegularFile(ToOsPath(path), O_RDONLY, 0, &info);
    if (fd < 0) {
        RaiseOpenError(path, errno);
    }
    FileDescriptor file(fd);
    const qsizetype largest = LargestTextFile();
    if (info.st_size > largest) {
        RaiseOpenError(path, EFBIG);
    }
    if (const int refused = TakeSharedLock(fd); refused != 0) {
        RaiseOpenError(path, refused);
    }
    QByteArray content;
    int failed = 0;
    try {
        failed = ReadToEnd(fd, qsizetype(info.st_size), largest, &content);
    } catch (const std::bad_alloc&) {
        failed = ENOMEM;
    }
    if (failed != 0) {
        RaiseOpenError(path, failed);
    }
    return content;
}

QByteArray ReadTextFile(const QString& path) {
    std::optional<QByteArray> text;
    try {
        text = TextFromFileBytes(ReadWholeFile(path));
    } catch (const std::bad_alloc&) {
        RaiseOpenError(path, ENOMEM);
    }
    // Shown empty or cut, the file would be lost to the next save over it.
    if (!text) {
        RaiseOpenError(path, kNotText);
    }
    if (text->size() > LargestText()) {
        RaiseOpenError(path, EFBIG);
    }
    return std::move(*text);
}

void WriteWholeFile(const QString& path, std::initializer_list<QByteArrayView> chunks) {
    const QByteArray osPath = ToOsPath(path);
    if (!ReplaceThroughTemporaryFile(osPath, chunks)) {
        WriteInPlace(path, osPath, chunks);
    }
}
