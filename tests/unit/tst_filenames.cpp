// SPDX-License-Identifier: GPL-3.0-or-later
// File-name operations: the settings path rule, path splitting, existence checks, expansion.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include "platform/rtl/filenames.h"
#include "tests/common/files.h"
#include "tests/common/workingfolder.h"

using namespace Qt::Literals::StringLiterals;

// Qt Test fixture whose private slots run in declaration order, each _data slot filling the rows
// its namesake reads with QFETCH; one temporary folder built once by initTestCase is shared by
// every test, so no test may change its contents.
class TestFileNames : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs once before all tests and builds the files, folder and links that the existence rows
    // name.
    void initTestCase();

    void paramStr();
    void changeFileExt_data();
    void changeFileExt();
    void splitPath_data();
    void splitPath();
    void existence_data();
    void existence();
    void expandFileName_data();
    void expandFileName();

  private:
    // Made when the fixture is constructed and kept for the whole run; QTemporaryDir deletes the
    // folder and its contents when it is destroyed.
    QTemporaryDir dir_;
    // Joins with a slash and normalises nothing, so a name such as "folder/" reaches the checks
    // with its trailing slash.
    QString Path(const QString& name) const { return dir_.path() + u'/' + name; }
};

void TestFileNames::initTestCase() {
    // If the temporary folder could not be made, initTestCase fails and Qt Test skips every test
    // function.
    QVERIFY(dir_.isValid());
    // An empty regular file; it is also the non-folder that the "file/x" row tries to pass
    // through.
    WriteFileBytes(Path(u"file"_s), {});
    QVERIFY(QDir(dir_.path()).mkdir(u"folder"_s));
    QVERIFY(QFile::link(Path(u"file"_s), Path(u"link-to-file"_s)));
    QVERIFY(QFile::link(Path(u"folder"_s), Path(u"link-to-folder"_s)));
    // "nowhere" is never created, so this link points at nothing.
    QVERIFY(QFile::link(Path(u"nowhere"_s), Path(u"dangling"_s)));
    // A two-step chain whose end is missing, so following links reaches nothing.
    QVERIFY(QFile::link(Path(u"dangling"_s), Path(u"link-to-dangling"_s)));
    // Created from hand-written UTF-8 bytes, so the checks below prove the name crosses as UTF-8.
    const QByteArray named = QFile::encodeName(dir_.path()) + "/\xE8\xA8\xAD\xE5\xAE\x9A";
    // O_EXCL makes the call fail if the name already exists, so a descriptor of zero or more
    // proves a new file was made under exactly these bytes.
    const int fd = ::open(named.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

// ParamStr answers from the count and array given to SetProcessArguments: an index from 0 to argc
// - 1 gives that argument decoded, and any other index gives a null string.
void TestFileNames::paramStr() {
    char arg0[] = "/opt/\xE9\x81\x93\xE5\x85\xB7/editor";
    char arg1[] = "second";
    // Ends with a null pointer, as the argv handed to main does.
    char* argv[] = {arg0, arg1, nullptr};
    SetProcessArguments(2, argv);
    QCOMPARE(ParamStr(0), u"/opt/道具/editor"_s);
    QCOMPARE(ParamStr(1), u"second"_s);
    // An index equal to the count is out of range even though the array has a slot there.
    QCOMPARE(ParamStr(2), QString());
    QCOMPARE(ParamStr(-1), QString());
    // Same array, count zero: ParamStr(0) must now be empty, so the count alone bounds the lookup.
    SetProcessArguments(0, argv);
    QCOMPARE(ParamStr(0), QString());
    // ToOsPath turns a name back into bytes; the expected bytes are the same as the start of arg0,
    // so the two directions agree.
    QCOMPARE(ToOsPath(u"/opt/道具"_s), "/opt/\xE9\x81\x93\xE5\x85\xB7"_ba);
}

// Rows fix the extension rule: the part from the last dot of the final name to the end is
// replaced, dots in folders are ignored, and a name with no dot gets the extension appended. For
// "archive.tar.gz" the last dot is before "gz", so "archive.tar" is kept and ".ini" follows.
void TestFileNames::changeFileExt_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full path") << u"/opt/tools/editor"_s << u"/opt/tools/editor.ini"_s;
    QTest::newRow("extension replaced") << u"/opt/tools/editor.bin"_s << u"/opt/tools/editor.ini"_s;
    QTest::newRow("dot in a folder") << u"/opt/tools.d/editor"_s << u"/opt/tools.d/editor.ini"_s;
    QTest::newRow("dot in a folder, name with dot") << u"/a.b/c.d"_s << u"/a.b/c.ini"_s;
    QTest::newRow("dot folder only") << u"/a.b/c"_s << u"/a.b/c.ini"_s;
    QTest::newRow("current folder") << u"./editor"_s << u"./editor.ini"_s;
    QTest::newRow("parent folder") << u"../editor"_s << u"../editor.ini"_s;
    QTest::newRow("no folder") << u"editor"_s << u"editor.ini"_s;
    QTest::newRow("empty") << QString() << u".ini"_s;
    QTest::newRow("last dot wins") << u"archive.tar.gz"_s << u"archive.tar.ini"_s;
    QTest::newRow("trailing dot") << u"editor."_s << u"editor.ini"_s;
    // A dot as the very first character of the whole path is not taken as an extension.
    QTest::newRow("first character dot") << u".hidden"_s << u".hidden.ini"_s;
    QTest::newRow("lone dot") << u"."_s << u"..ini"_s;
    // Unlike ".hidden", a dot right after a slash is taken as the start of the extension, so the
    // name part vanishes.
    QTest::newRow("hidden name after folder") << u"a/.b"_s << u"a/.ini"_s;
    // An empty final name takes just the extension.
    QTest::newRow("ends with slash") << u"dir/"_s << u"dir/.ini"_s;
    QTest::newRow("non-ASCII") << u"/opt/道具/編集.exe"_s << u"/opt/道具/編集.ini"_s;
}

void TestFileNames::changeFileExt() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(ChangeFileExt(path, u".ini"_s), expected);
}

// The folder part runs up to and including the last slash and the name is the rest; with no slash
// the folder part is empty.
void TestFileNames::splitPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("full path") << u"/home/u/a.txt"_s << u"/home/u/"_s << u"a.txt"_s;
    QTest::newRow("no slash") << u"a.txt"_s << QString() << u"a.txt"_s;
    QTest::newRow("only leading slash") << u"/a.txt"_s << u"/"_s << u"a.txt"_s;
    QTest::newRow("ends with slash") << u"/home/u/"_s << u"/home/u/"_s << QString();
    QTest::newRow("root") << u"/"_s << u"/"_s << QString();
    QTest::newRow("relative folder") << u"docs/メモ.txt"_s << u"docs/"_s << u"メモ.txt"_s;
}

void TestFileNames::splitPath() {
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(ExtractFilePath(path), folder);
    QCOMPARE(ExtractFileName(path), name);
    // For every row the two parts join back into the input, so the split point drops or repeats no
    // character.
    QCOMPARE(ExtractFilePath(path) + ExtractFileName(path), path);
}

// isFile holds only where links, once followed, end at a regular file; folders, dangling chains
// and paths through a file are all false.
void TestFileNames::existence_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<bool>("isFolder");
    QTest::newRow("file") << u"file"_s << true << false;
    QTest::newRow("folder") << u"folder"_s << false << true;
    QTest::newRow("link to file") << u"link-to-file"_s << true << false;
    QTest::newRow("link to folder") << u"link-to-folder"_s << false << true;
    QTest::newRow("dangling link") << u"dangling"_s << false << false;
    QTest::newRow("link to dangling link") << u"link-to-dangling"_s << false << false;
    QTest::newRow("missing") << u"missing"_s << false << false;
    // The lookup fails because "file" is a regular file and cannot hold entries.
    QTest::newRow("through a file") << u"file/x"_s << false << false;
    QTest::newRow("non-ASCII name") << u"設定"_s << true << false;
    // The trailing slash still names the folder for QFileInfo, while FileExists reports false.
    QTest::newRow("folder with slash") << u"folder/"_s << false << true;
}

void TestFileNames::existence() {
    QFETCH(QString, name);
    QFETCH(bool, isFile);
    QFETCH(bool, isFolder);
    QCOMPARE(FileExists(Path(name)), isFile);
    // The folders, links followed, are what the rows say: FileExists tells them from nothing.
    QCOMPARE(QFileInfo(Path(name)).isDir(), isFolder);
}

// When relativeToCwd is non-empty the expected result is the working folder, a slash and that
// text; otherwise the result must equal expected exactly.
void TestFileNames::expandFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("relativeToCwd");  // expected below the working directory
    QTest::addColumn<QString>("expected");       // expected as it is, when not relative
    QTest::newRow("name") << u"editor.ini"_s << u"editor.ini"_s << QString();
    QTest::newRow("current folder") << u"./editor.ini"_s << u"editor.ini"_s << QString();
    // For a relative path the "./" segment inside is removed.
    QTest::newRow("sub folder") << u"sub/./x.ini"_s << u"sub/x.ini"_s << QString();
    // An absolute path comes back unchanged, its "./" segment included.
    QTest::newRow("absolute kept")
        << u"/opt/tools/./editor.ini"_s << QString() << u"/opt/tools/./editor.ini"_s;
    // Both columns empty, so an empty path must give an empty string rather than the working
    // folder.
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestFileNames::expandFileName() {
    QFETCH(QString, path);
    QFETCH(QString, relativeToCwd);
    QFETCH(QString, expected);
    // Relative rows are resolved against this folder; the test stops if it could not be entered.
    const WorkingFolderScope scope(Path(u"folder"_s));
    QVERIFY(scope.Entered());
    // Read after entering, so the expectations follow the folder the process actually reports.
    const QString cwd = QDir::currentPath();
    const QString result = ExpandFileName(path);
    // "../" is collapsed: with a working folder of /tmp/t/folder, ExtractFilePath gives /tmp/t/,
    // so the result must be /tmp/t/up.ini.
    const QString parent = ExpandFileName(u"../up.ini"_s);
    QCOMPARE(result, relativeToCwd.isEmpty() ? expected : cwd + u'/' + relativeToCwd);
    QCOMPARE(parent, ExtractFilePath(cwd) + u"up.ini"_s);
}

QTEST_GUILESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
