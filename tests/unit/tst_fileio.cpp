// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "tests/common/bytes.h"
#include "tests/common/failures.h"
#include "tests/common/files.h"
#include "tests/common/lockholder.h"
#include "tests/common/oddkinds.h"
#include "tests/common/workingfolder.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>

#include "platform/rtl/exception.h"
#include "platform/rtl/fileio.h"
#include "platform/rtl/textlimit.h"

namespace {

using namespace Qt::StringLiterals;

QByteArray OsPath(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray LinkTarget(const QString& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(OsPath(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray() : QByteArray(buffer, length);
}

struct stat Stat(const QString& path) {
    struct stat info {};
    if (::stat(OsPath(path).constData(), &info) != 0) {
        info.st_ino = 0;
    }
    return info;
}

// Everything under `root` (links not followed), one text per entry: kind, mode, and content or
// link target. Equal snapshots mean nothing was changed, added or left behind.
QMap<QString, QString> Snapshot(const QString& root) {
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        ::lstat(OsPath(path).constData(), &info);
        QString entry = QString::number(info.st_mode, 8);
        if (S_ISLNK(info.st_mode)) {
            entry += u" link "_s + QString::fromUtf8(LinkTarget(path));
        } else if (S_ISREG(info.st_mode)) {
            const QByteArray content = ReadFileBytes(path);
            entry += u" file "_s + QString::number(content.size()) + u' ' +
                     QString::fromLatin1(
                         QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex());
        }
        entries.insert(path.mid(root.size()), entry);
    }
    return entries;
}

// A snapshot as lines, so that a failed comparison names the entry that differs.
QStringList Listing(const QMap<QString, QString>& snapshot) {
    QStringList lines;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        lines.append(it.key() + u": "_s + it.value());
    }
    return lines;
}

// What a refusal of anything but a regular file reports.
constexpr int kNotRegularFile = EOPNOTSUPP;

// A tmpfs of `kilobytes` mounted on a folder for one scope; not mounted when the system refuses.
class SmallDisk {
  public:
    explicit SmallDisk(int kilobytes) {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + 'k';
        mounted_ = dir_.isValid() && ::mount("tmpfs", OsPath(dir_.path()).constData(), "tmpfs",
                                             MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(OsPath(dir_.path()).constData(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Root() const { return dir_.path(); }
    // Fills the rest of the disk with a file; true once a write is refused for want of room.
    bool Fill() const {
        const int fd = ::open(OsPath(Path(u"filler"_s)).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// The kernel's binary form of an access ACL that mode bits cannot stand for: version 2, then
// (tag, permissions, id) entries in tag order: the owner, user 65534 read-only, the owning
// group, the mask, others.
QByteArray ExtendedAcl() {
    QByteArray acl;
    auto put = [&acl](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            acl += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : {std::tuple{0x01u, 6u, 0xFFFFFFFFu},
                                               {0x02u, 4u, 65534u},
                                               {0x04u, 4u, 0xFFFFFFFFu},
                                               {0x10u, 4u, 0xFFFFFFFFu},
                                               {0x20u, 4u, 0xFFFFFFFFu}}) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return acl;
}

// Sets the file-creation mask for one scope.
class UmaskScope {
  public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

  private:
    mode_t old_;
};

// Both reads, of the whole file and of its text, refuse `path` with EFOpenError for errno `code`.
void ExpectBothReadsRefused(const QString& path, int code) {
    for (const auto& read : {std::function<void()>([&] { ReadWholeFile(path); }),
                             std::function<void()>([&] { ReadTextFile(path); })}) {
        const Failure failure = Run(read);
        QCOMPARE(failure.className, "EFOpenError"_ba);
        QCOMPARE(failure.message, OpenMessage(path, code));
    }
}

// How a save that ran in a child process under a file-size limit ended: 10 for EWriteError,
// 11 for EFCreateError, 12 for another failure, 0 when nothing was raised.
int SaveUnderSizeLimit(const QString& path, const QByteArray& text, rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit size {};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &size);
        const Failure failure = Run([&] { WriteWholeFile(path, {kUtf8Bom, text}); });
        ::_exit(failure.className.isEmpty()               ? 0
                : failure.className == "EWriteError"_ba   ? 10
                : failure.className == "EFCreateError"_ba ? 11
                                                          : 12);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace

class TestFileIO : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void readWholeContent_data();
    void readWholeContent();
    void readFollowsLinks();
    void readFileWithoutSize();
    void readFailures_data();
    void readFailures();
    void readFailsUnderWriteLock();
    void readRefusesOtherKinds_data();
    void readRefusesOtherKinds();
    void textSizeLimit_data();
    void textSizeLimit();
    void readTextRefusesWhatIsNotText_data();
    void readTextRefusesWhatIsNotText();
    void hugeFileRefusedBeforeReading();
    void outOfMemoryIsAnOpenFailure();

    void saveWritesChunksExactly_data();
    void saveWritesChunksExactly();
    void saveFailures_data();
    void saveFailures();
    void saveThroughLinks_data();
    void saveThroughLinks();
    void newFileModeFollowsUmask_data();
    void newFileModeFollowsUmask();
    void existingFileKeepsMode_data();
    void existingFileKeepsMode();
    void existingFileKeepsOwner();
    void hardLinksKeepSharingContent();
    void accessAclIsKept();
    void extendedAttributesAreKept_data();
    void extendedAttributesAreKept();
    void attributeThatCannotBeCarriedIsKeptInPlace();
    void failedWrite_data();
    void failedWrite();
    void fullDisk_data();
    void fullDisk();
};

void TestFileIO::readWholeContent_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("mark and text with NUL") << kUtf8Bom + "a\0b\r\n"_ba;
    QByteArray large(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& c : large) {
        c = static_cast<char>(random.bounded(256));
    }
    QTest::newRow("3 MiB of random bytes") << large;
}

void TestFileIO::readWholeContent() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f.txt"_s);
    WriteFileBytes(path, content);
    QCOMPARE(ReadWholeFile(path), content);
}

void TestFileIO::readFollowsLinks() {
    QTemporaryDir dir;
    WriteFileBytes(dir.filePath(u"target"_s), "content"_ba);
    QVERIFY(::symlink("target", OsPath(dir.filePath(u"link"_s)).constData()) == 0);
    QCOMPARE(ReadWholeFile(dir.filePath(u"link"_s)), "content"_ba);
}

// Files under /proc report a size of 0 and still have content.
void TestFileIO::readFileWithoutSize() {
    const QByteArray status = ReadWholeFile(u"/proc/self/status"_s);
    QVERIFY(status.startsWith("Name:"));
    QVERIFY(status.contains("\nPid:"));
    QVERIFY(status.endsWith('\n'));
}

void TestFileIO::readFailures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << u""_s << u"missing.txt"_s << ENOENT;
    QTest::newRow("folder") << u"folder"_s << u"d"_s << EISDIR;
    QTest::newRow("path through a regular file") << u"file"_s << u"f/x.txt"_s << ENOTDIR;
    QTest::newRow("dangling link") << u"dangling"_s << u"l"_s << ENOENT;
    QTest::newRow("relative path") << u"relative"_s << u"missing.txt"_s << ENOENT;
}

void TestFileIO::readFailures() {
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"d"_s));
    WriteFileBytes(dir.filePath(u"f"_s), "x"_ba);
    QVERIFY(::symlink("nowhere", OsPath(dir.filePath(u"l"_s)).constData()) == 0);

    std::optional<WorkingFolderScope> cwd;
    QString path = dir.filePath(name);
    const bool relative = setup == u"relative"_s;
    if (relative) {
        cwd.emplace(dir.path());
        QVERIFY(cwd->Entered());
        path = name;
    }
    const QString fullPath = relative ? QDir::currentPath() + u'/' + name : path;
    const Failure failure = Run([&] { ReadWholeFile(path); });
    QCOMPARE(failure.className, "EFOpenError"_ba);
    QCOMPARE(failure.message, OpenMessage(fullPath, code));
}

// A write lock on any part of the file, held by another process, refuses the shared lock.
void TestFileIO::readFailsUnderWriteLock() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"locked.txt"_s);
    WriteFileBytes(path, "locked content"_ba);
    LockHolder holder(path, 2, 1);  // a lock on any part refuses the read
    QVERIFY(holder.Locked());

    const Failure failure = Run([&] { ReadWholeFile(path); });
    QCOMPARE(failure.className, "EFOpenError"_ba);
    // POSIX allows either code for a conflicting lock.
    QVERIFY2(failure.message == OpenMessage(path, EAGAIN) ||
                 failure.message == OpenMessage(path, EACCES),
             qPrintable(failure.message));

    holder.Release();
    QCOMPARE(ReadWholeFile(path), "locked content"_ba);
}

// Nothing that could block the editor or never end is read: each is refused at once.
void TestFileIO::readRefusesOtherKinds_data() {
    QTest::addColumn<QString>("name");
    for (const char* kind : OddKinds::kNames) {
        QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    QTest::newRow("/dev/zero") << u"/dev/zero"_s;
}

void TestFileIO::readRefusesOtherKinds() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    OddKinds kinds(dir.path());
    QVERIFY(kinds.Ready());
    const QString path = name.startsWith(u'/') ? name : dir.filePath(name);
    ExpectBothReadsRefused(path, kNotRegularFile);
}

// With the largest text lowered to 10 bytes, the largest file read is 22 bytes (a UTF-16 mark
// and 10 code units). Rows: bytes of the file, and the text, or the errno of the refusal. A file
// that gives no text is refused for that whatever its size, unless the file alone is too large.
void TestFileIO::textSizeLimit_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    const QByteArray utf16Ascii = kUtf16LeBom + Utf16Bytes(QString(10, u'a'), false);
    QTest::newRow("UTF-8, 10 bytes") << "0123456789"_ba
                                     << "0123456789"_ba << 0;
    QTest::newRow("UTF-8, 11 bytes") << "0123456789a"_ba << QByteArray() << EFBIG;
    QTest::newRow("15 bytes of CR LF lines give 10")
        << "a\r\n"_ba.repeated(5) << "a\na\na\na\na\n"_ba << 0;
    QTest::newRow("UTF-16, 22 bytes, 10 units") << utf16Ascii << "a"_ba.repeated(10) << 0;
    QTest::newRow("UTF-16, 23 bytes") << utf16Ascii + 'x' << QByteArray() << EFBIG;
    const QString cjk = u"日本語日"_s;  // 4 units, 12 bytes in UTF-8
    QTest::newRow("UTF-16, 10 bytes, 12 bytes in UTF-8")
        << kUtf16LeBom + Utf16Bytes(cjk, false) << QByteArray() << EFBIG;
    QTest::newRow("NUL after 3 bytes of a 22-byte file")
        << "abc\0"_ba + QByteArray(18, 'x') << QByteArray() << EILSEQ;
    QTest::newRow("bad byte in a 22-byte file")
        << QByteArray(21, 'x') + '\xFF' << QByteArray() << EILSEQ;
    QTest::newRow("bad byte in a 23-byte file")
        << QByteArray(22, 'x') + '\xFF' << QByteArray() << EFBIG;
}

void TestFileIO::textSizeLimit() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f.txt"_s);
    WriteFileBytes(path, content);
    ScopedLargestText limit(10);
    QByteArray read;
    const Failure failure = Run([&] { read = ReadTextFile(path); });
    if (code == 0) {
        QCOMPARE(failure.className, QByteArray());
        QCOMPARE(read, text);
    } else {
        QCOMPARE(failure.className, "EFOpenError"_ba);
        QCOMPARE(failure.message, OpenMessage(path, code));
    }
    // Files under /proc report no size: their reading stops at the bound as well.
    QCOMPARE(Run([] { ReadWholeFile(u"/proc/self/status"_s); }).message,
             OpenMessage(u"/proc/self/status"_s, EFBIG));
}

// A text file that the text area could show only empty or cut is refused as a file that cannot
// be opened, in the system's words for bytes that are no character. Its bytes alone are still
// read: the refusal is the text's.
void TestFileIO::readTextRefusesWhatIsNotText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("Shift_JIS") << "\x82\xA0\x82\xA2\r\n"_ba;
    QTest::newRow("UTF-8 mark, one bad byte") << kUtf8Bom + "abc\xFF"_ba;
    QTest::newRow("NUL in UTF-8") << "a\0b"_ba;
    QTest::newRow("NUL in UTF-16BE") << kUtf16BeBom + Utf16Bytes(u"a\0"_s, true);
}

void TestFileIO::readTextRefusesWhatIsNotText() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"not text.txt"_s);
    WriteFileBytes(path, content);
    const Failure failure = Run([&] { ReadTextFile(path); });
    QCOMPARE(failure.className, "EFOpenError"_ba);
    QCOMPARE(failure.message,
             u"ファイル "_s + path +
                 u" は開けません。 Invalid or incomplete multibyte or wide character "_s);
    QCOMPARE(ReadWholeFile(path), content);
}

// A sparse file one byte above the largest file: refused from its size, with no byte read
// (reading it would take gigabytes).
void TestFileIO::hugeFileRefusedBeforeReading() {
    QCOMPARE(LargestText(), kLargestText);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"huge.txt"_s);
    WriteFileBytes(path, kUtf16LeBom);
    QVERIFY(::truncate(OsPath(path).constData(), off_t(LargestTextFile() + 1)) == 0);
    ExpectBothReadsRefused(path, EFBIG);
}

// Memory that runs out while a file is read is a failure to open it, not a C++ library message.
void TestFileIO::outOfMemoryIsAnOpenFailure() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than the limit allows");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.txt"_s);
    WriteFileBytes(path, "a"_ba);
    constexpr off_t kSize = 512 * 1024 * 1024;
    QVERIFY(::truncate(OsPath(path).constData(), kSize) == 0);
    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Room for what the process already maps and a little more, far less than the file.
        struct rlimit space {};
        space.rlim_cur = space.rlim_max = rlim_t(64) * 1024 * 1024 + [] {
            QFile statm(u"/proc/self/statm"_s);
            statm.open(QIODevice::ReadOnly);
            return rlim_t(statm.readAll().split(' ').value(0).toULongLong()) *
                   rlim_t(::getpagesize());
        }();
        ::setrlimit(RLIMIT_AS, &space);
        const QByteArray report = Run([&] { ReadWholeFile(path); }).message.toUtf8() + '\n' +
                                  Run([&] { ReadTextFile(path); }).message.toUtf8();
        (void)!::write(pipeFds[1], report.constData(), size_t(report.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QFile reader;
    QVERIFY(reader.open(pipeFds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QByteArray report = reader.readAll();
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QByteArray expected = OpenMessage(path, ENOMEM).toUtf8();
    QCOMPARE(report, expected + '\n' + expected);
}

void TestFileIO::saveWritesChunksExactly_data() {
    QTest::addColumn<QByteArray>("before");  // "<none>" for no file
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("new file") << "<none>"_ba
                              << "a\nb"_ba;
    QTest::newRow("new file, empty text") << "<none>"_ba << QByteArray();
    QTest::newRow("longer file is cut") << QByteArray(5000, 'z') << "short"_ba;
    QTest::newRow("NUL bytes kept") << "old"_ba
                                    << "a\0\0b"_ba;
    QTest::newRow("8 MiB text") << "old"_ba << QByteArray(8 * 1024 * 1024, 'q');
}

void TestFileIO::saveWritesChunksExactly() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f.txt"_s);
    if (before != "<none>") {
        WriteFileBytes(path, before);
    }
    WriteWholeFile(path, {kUtf8Bom, text});
    QCOMPARE(ReadFileBytes(path), kUtf8Bom + text);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"f.txt"_s});
}

// Every row: the failure's class and exact message, and nothing on disk changed.
void TestFileIO::saveFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<int>("code");
    QTest::newRow("folder at the path") << u"d"_s << false << "EFCreateError"_ba << EISDIR;
    QTest::newRow("folder at a relative path") << u"d"_s << true << "EFCreateError"_ba << EISDIR;
    QTest::newRow("link to a folder") << u"to-d"_s << false << "EFCreateError"_ba << EISDIR;
    QTest::newRow("path through a regular file")
        << u"f/x.txt"_s << false << "EFCreateError"_ba << ENOTDIR;
    QTest::newRow("missing folder") << u"none/x.txt"_s << false << "EFCreateError"_ba << ENOENT;
    QTest::newRow("dangling link into a missing folder")
        << u"to-none"_s << false << "EFCreateError"_ba << ENOENT;
    // Nothing that could block the editor or swallow the text is written.
    for (const char* kind : OddKinds::kNames) {
        QTest::newRow(kind) << QString::fromLatin1(kind) << false << "EFCreateError"_ba
                            << kNotRegularFile;
    }
}

void TestFileIO::saveFailures() {
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(QByteArray, className);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"d"_s));
    WriteFileBytes(dir.filePath(u"d/inside.txt"_s), "inside"_ba);
    WriteFileBytes(dir.filePath(u"f"_s), "regular"_ba);
    QVERIFY(::symlink("d", OsPath(dir.filePath(u"to-d"_s)).constData()) == 0);
    QVERIFY(::symlink("none/target", OsPath(dir.filePath(u"to-none"_s)).constData()) == 0);
    OddKinds kinds(dir.path());
    QVERIFY(kinds.Ready());
    const auto before = Snapshot(dir.path());

    std::optional<WorkingFolderScope> cwd;
    QString path = dir.filePath(name);
    if (relative) {
        cwd.emplace(dir.path());
        QVERIFY(cwd->Entered());
        path = name;
    }
    const QString fullPath = relative ? QDir::currentPath() + u'/' + name : path;
    const Failure failure = Run([&] { WriteWholeFile(path, {kUtf8Bom, "new text"_ba}); });
    QCOMPARE(failure.className, className);
    QCOMPARE(failure.message, CreateMessage(fullPath, code));
    QCOMPARE(Listing(Snapshot(dir.path())), Listing(before));
    QVERIFY(kinds.BusyFifoEmpty());
}

void TestFileIO::saveThroughLinks_data() {
    QTest::addColumn<QByteArray>("link");  // what the saved link points to
    QTest::addColumn<QString>("target");   // the file that must get the content
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("relative link") << "t.txt"_ba << u"t.txt"_s << true;
    QTest::newRow("link into a subfolder") << "sub/t.txt"_ba << u"sub/t.txt"_s << true;
    QTest::newRow("chain of links") << "sub/hop"_ba << u"sub/t.txt"_s << true;
    QTest::newRow("dangling link") << "sub/new.txt"_ba << u"sub/new.txt"_s << false;
}

void TestFileIO::saveThroughLinks() {
    QFETCH(QByteArray, link);
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"sub"_s));
    WriteFileBytes(dir.filePath(u"t.txt"_s), "old"_ba);
    WriteFileBytes(dir.filePath(u"sub/t.txt"_s), "old"_ba);
    QVERIFY(::symlink("t.txt", OsPath(dir.filePath(u"sub/hop"_s)).constData()) == 0);
    const QString linkPath = dir.filePath(u"link"_s);
    QVERIFY(::symlink(link.constData(), OsPath(linkPath).constData()) == 0);
    QCOMPARE(QFileInfo::exists(dir.filePath(target)), targetExists);
    auto expected = Snapshot(dir.path());

    WriteWholeFile(linkPath, {kUtf8Bom, "new"_ba});

    QCOMPARE(LinkTarget(linkPath), link);
    QCOMPARE(ReadFileBytes(dir.filePath(target)), kUtf8Bom + "new"_ba);
    // Only the target changed, and no temporary file is left anywhere.
    auto after = Snapshot(dir.path());
    const QString key = u'/' + target;
    QVERIFY(after.contains(key));
    expected[key] = after[key];
    QCOMPARE(Listing(after), Listing(expected));
}

void TestFileIO::newFileModeFollowsUmask_data() {
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("mode");
    QTest::newRow("022") << 022u << 0644u;
    QTest::newRow("077") << 077u << 0600u;
    QTest::newRow("002") << 002u << 0664u;
    QTest::newRow("000") << 000u << 0666u;
}

void TestFileIO::newFileModeFollowsUmask() {
    QFETCH(uint, mask);
    QFETCH(uint, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"new.txt"_s);
    {
        UmaskScope umask(mask);
        WriteWholeFile(path, {kUtf8Bom, "x"_ba});
    }
    QCOMPARE(uint(Stat(path).st_mode & 07777), mode);
    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "x"_ba);
}

void TestFileIO::existingFileKeepsMode_data() {
    QTest::addColumn<uint>("mode");
    QTest::newRow("0640") << 0640u;
    QTest::newRow("0604") << 0604u;
    QTest::newRow("0755") << 0755u;
    QTest::newRow("0666") << 0666u;
}

void TestFileIO::existingFileKeepsMode() {
    QFETCH(uint, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"old.txt"_s);
    WriteFileBytes(path, "old"_ba);
    QVERIFY(::chmod(OsPath(path).constData(), mode) == 0);
    {
        UmaskScope umask(077);
        WriteWholeFile(path, {kUtf8Bom, "new"_ba});
    }
    QCOMPARE(uint(Stat(path).st_mode & 07777), mode);
    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "new"_ba);
}

void TestFileIO::existingFileKeepsOwner() {
    if (::geteuid() != 0) {
        QSKIP("giving a file to another owner needs root");
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"owned.txt"_s);
    WriteFileBytes(path, "old"_ba);
    QVERIFY(::chown(OsPath(path).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(OsPath(path).constData(), 0640) == 0);
    WriteWholeFile(path, {kUtf8Bom, "new"_ba});
    const struct stat info = Stat(path);
    QCOMPARE(info.st_uid, uid_t(65534));
    QCOMPARE(info.st_gid, gid_t(65534));
    QCOMPARE(uint(info.st_mode & 07777), 0640u);
    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "new"_ba);
}

void TestFileIO::hardLinksKeepSharingContent() {
    QTemporaryDir dir;
    const QString first = dir.filePath(u"a.txt"_s);
    const QString second = dir.filePath(u"b.txt"_s);
    WriteFileBytes(first, "old content"_ba);
    QVERIFY(::link(OsPath(first).constData(), OsPath(second).constData()) == 0);
    WriteWholeFile(first, {kUtf8Bom, "new"_ba});
    QCOMPARE(ReadFileBytes(first), kUtf8Bom + "new"_ba);
    QCOMPARE(ReadFileBytes(second), kUtf8Bom + "new"_ba);
    QCOMPARE(Stat(first).st_ino, Stat(second).st_ino);
    QCOMPARE(Stat(first).st_nlink, nlink_t(2));
}

// A replacement file would lose the ACL, so such a file is written in place.
void TestFileIO::accessAclIsKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"acl.txt"_s);
    WriteFileBytes(path, "old"_ba);
    const QByteArray acl = ExtendedAcl();
    const char* name = "system.posix_acl_access";
    if (::setxattr(OsPath(path).constData(), name, acl.constData(), size_t(acl.size()), 0) != 0) {
        QSKIP("this file system keeps no ACLs");
    }
    const ino_t inode = Stat(path).st_ino;

    WriteWholeFile(path, {kUtf8Bom, "new"_ba});

    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "new"_ba);
    QCOMPARE(Stat(path).st_ino, inode);
    QByteArray kept(256, Qt::Uninitialized);
    const ssize_t length =
        ::getxattr(OsPath(path).constData(), name, kept.data(), size_t(kept.size()));
    QCOMPARE(length, ssize_t(acl.size()));
    QCOMPARE(kept.first(length), acl);
}

QByteArray Attribute(const QString& path, const char* name) {
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t length = ::getxattr(OsPath(path).constData(), name, value.data(), 4096);
    return length < 0 ? "<none>"_ba : value.first(length);
}

// A file replaced through a temporary file carries every extended attribute over.
void TestFileIO::extendedAttributesAreKept_data() {
    QTest::addColumn<QByteArrayList>("names");
    QTest::newRow("user") << QByteArrayList{"user.note", "user.empty"};
    QTest::newRow("trusted") << QByteArrayList{"trusted.fude-test"};
    QTest::newRow("security") << QByteArrayList{"security.fude-test"};
    QTest::newRow("all three") << QByteArrayList{"user.note", "trusted.fude-test",
                                                 "security.fude-test"};
}

void TestFileIO::extendedAttributesAreKept() {
    QFETCH(QByteArrayList, names);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"noted.txt"_s);
    WriteFileBytes(path, "old"_ba);
    for (const QByteArray& name : names) {
        const QByteArray value = name.endsWith("empty") ? QByteArray() : "value of " + name;
        if (::setxattr(OsPath(path).constData(), name.constData(), value.constData(),
                       size_t(value.size()), 0) != 0) {
            QSKIP(qPrintable(u"the folder's file system keeps no "_s + QString::fromLatin1(name) +
                             u": "_s + OsText(errno)));
        }
    }
    const ino_t inode = Stat(path).st_ino;

    WriteWholeFile(path, {kUtf8Bom, "new"_ba});

    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "new"_ba);
    QVERIFY(Stat(path).st_ino != inode);  // replaced, not written in place
    for (const QByteArray& name : names) {
        QCOMPARE(Attribute(path, name.constData()),
                 name.endsWith("empty") ? QByteArray() : "value of " + name);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"noted.txt"_s});
}

// A user may not set a security.* attribute that root gave the file: the file is then written in
// place, so the attribute stays.
void TestFileIO::attributeThatCannotBeCarriedIsKeptInPlace() {
    if (::geteuid() != 0) {
        QSKIP("giving a file a security attribute needs root");
    }
    QTemporaryDir dir;
    QVERIFY(::chmod(OsPath(dir.path()).constData(), 0777) == 0);
    const QString path = dir.filePath(u"labelled.txt"_s);
    WriteFileBytes(path, "old"_ba);
    QVERIFY(::chown(OsPath(path).constData(), 65534, 65534) == 0);
    if (::setxattr(OsPath(path).constData(), "security.fude-test", "label", 5, 0) != 0) {
        QSKIP(qPrintable(u"the folder's file system keeps no security attributes: "_s +
                         OsText(errno)));
    }
    const ino_t inode = Stat(path).st_ino;

    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 &&
                             ::setresgid(65534, 65534, 65534) == 0 &&
                             ::setresuid(65534, 65534, 65534) == 0;
        ::_exit(!dropped ? 2
                : Run([&] {
                      WriteWholeFile(path, {kUtf8Bom, "new"_ba});
                  }).className.isEmpty()
                    ? 0
                    : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "new"_ba);
    QCOMPARE(Stat(path).st_ino, inode);
    QCOMPARE(Attribute(path, "security.fude-test"), "label"_ba);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"labelled.txt"_s});
}

// A write cut off by a file-size limit (EFBIG) in a child process keeps the old bytes: a file
// replaced through a temporary file is never touched, and one written in place cannot reserve
// the room for the new content, so that nothing of it is overwritten.
void TestFileIO::failedWrite_data() {
    QTest::addColumn<bool>("secondLink");
    QTest::newRow("regular file") << false;
    QTest::newRow("file with a second hard link") << true;
}

void TestFileIO::failedWrite() {
    QFETCH(bool, secondLink);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f.txt"_s);
    QByteArray old(300, 'o');
    old[0] = 'O';
    WriteFileBytes(path, old);
    if (secondLink) {
        QVERIFY(::link(OsPath(path).constData(), OsPath(dir.filePath(u"g.txt"_s)).constData()) ==
                0);
    }
    auto expected = Snapshot(dir.path());
    QByteArray text(1000, 'n');

    QCOMPARE(SaveUnderSizeLimit(path, text, 100), 10);
    QCOMPARE(Listing(Snapshot(dir.path())), Listing(expected));
    QCOMPARE(Stat(path).st_size, off_t(old.size()));

    // A shorter text needs no room beyond the old size: written in place, the old tail cut.
    QCOMPARE(SaveUnderSizeLimit(path, "short"_ba, 100), 0);
    QCOMPARE(ReadFileBytes(path), kUtf8Bom + "short"_ba);
    if (secondLink) {
        QCOMPARE(ReadFileBytes(dir.filePath(u"g.txt"_s)), kUtf8Bom + "short"_ba);
    }
}

// Saves on a small tmpfs that is full. Rows: how the file is held, the new text's size, whether
// the save fits. A save that does not fit fails with EWriteError and leaves the old content
// whole, whether the file is replaced or written in place.
void TestFileIO::fullDisk_data() {
    QTest::addColumn<QString>("hold");
    QTest::addColumn<int>("textSize");
    QTest::addColumn<bool>("fits");
    QTest::newRow("regular file, longer text") << u"regular"_s << 100000 << false;
    QTest::newRow("second hard link, longer text") << u"hard link"_s << 100000 << false;
    QTest::newRow("second hard link, shorter text") << u"hard link"_s << 1000 << true;
    QTest::newRow("access ACL, longer text") << u"acl"_s << 100000 << false;
    QTest::newRow("access ACL, shorter text") << u"acl"_s << 1000 << true;
}

void TestFileIO::fullDisk() {
    QFETCH(QString, hold);
    QFETCH(int, textSize);
    QFETCH(bool, fits);
    SmallDisk disk(256);
    if (!disk.Mounted()) {
        QSKIP("this system does not let the test mount a tmpfs");
    }
    const QString path = disk.Path(u"f.txt"_s);
    QByteArray old(50000, 'o');
    old[0] = 'O';
    WriteFileBytes(path, old);
    if (hold == u"hard link"_s) {
        QVERIFY(::link(OsPath(path).constData(), OsPath(disk.Path(u"g.txt"_s)).constData()) == 0);
    } else if (hold == u"acl"_s) {
        const QByteArray acl = ExtendedAcl();
        if (::setxattr(OsPath(path).constData(), "system.posix_acl_access", acl.constData(),
                       size_t(acl.size()), 0) != 0) {
            QSKIP("this tmpfs keeps no ACLs");
        }
    }
    const ino_t inode = Stat(path).st_ino;
    QVERIFY(disk.Fill());
    auto expected = Snapshot(disk.Root());

    const QByteArray text(textSize, 'n');
    const Failure failure = Run([&] { WriteWholeFile(path, {kUtf8Bom, text}); });

    if (fits) {
        QCOMPARE(failure.className, QByteArray());
        QCOMPARE(ReadFileBytes(path), kUtf8Bom + text);
        QCOMPARE(Stat(path).st_ino, inode);
        for (const QString& name : {u"/f.txt"_s, u"/g.txt"_s}) {
            if (expected.contains(name)) {
                expected[name] = Snapshot(disk.Root())[name];
            }
        }
    } else {
        QCOMPARE(failure.className, "EWriteError"_ba);
        QCOMPARE(failure.message, u"ストリームへの書き込みエラー"_s);
        QCOMPARE(Stat(path).st_size, off_t(old.size()));
    }
    QCOMPARE(Listing(Snapshot(disk.Root())), Listing(expected));
}

QTEST_APPLESS_MAIN(TestFileIO)
#include "tst_fileio.moc"
