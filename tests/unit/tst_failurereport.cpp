// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up failure report's bytes, the message box's "." rule and the module lookup.
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstdio>

#include "platform/rtl/exception.h"
#include "platform/rtl/failurereport.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed address given to the reports; the tests only format it and never dereference it.
const void* const kAddress = reinterpret_cast<const void*>(std::uintptr_t(0xDEADBEEFu));

// The address field the report gives kAddress: upper-case hex, as wide as a pointer.
QByteArray AddressField() {
    // On 64-bit the field is 16 hex digits, so the value is padded with eight leading zeros. On
    // 32-bit it takes exactly 8 digits.
    return sizeof(void*) == 8 ? "00000000DEADBEEF"_ba : "DEADBEEF"_ba;
}

// The first line of the report for EFOpenError in module "fude" at kAddress, CR LF included.
QByteArray HeadLine() {
    // The line is built from raw UTF-8 bytes, so comparisons check the report's exact bytes.
    // headLineIsTheFixedText compares the report's first line against readable text.
    return "EFOpenError \xE3\x81\x8C\xE3\x83\xA2\xE3\x82\xB8\xE3\x83\xA5\xE3\x83\xBC\xE3\x83\xAB "
           "fude \xE3\x81\xAE "_ba +
           AddressField() +
           " \xE3\x81\xA7\xE7\x99\xBA\xE7\x94\x9F\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F"
           "\xE3\x80\x82\r\n"_ba;
}

// Its address lies in the test executable's image, so ModuleNameOf(&kMarker) must name that
// executable.
const int kMarker = 0;  // lives in the test executable's own image

}  // namespace

class TestFailureReport : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void headLineIsTheFixedText();
    void report_data();
    void report();
    void cut_data();
    void cut();
    void messageBoxText_data();
    void messageBoxText();
    void moduleName();
    void moduleNameThroughLink();
    void writesToStandardError();
};

void TestFailureReport::headLineIsTheFixedText() {
    // With an empty message, the second line is only CR LF, so the report ends in two CR LF pairs.
    const QByteArray report = StartupFailureReport(u"EFOpenError"_s, u"fude"_s, kAddress, {});
    QCOMPARE(QString::fromUtf8(report), u"EFOpenError がモジュール fude の "_s +
                                            QString::fromLatin1(AddressField()) +
                                            u" で発生しました。\r\n\r\n"_s);
}

void TestFailureReport::report_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("secondLine");
    // In the report, a "." is added unless the message is empty or already ends in ".". A trailing
    // blank, "!", an ideographic full stop or an inner line break still gets one.
    QTest::newRow("ends in full stop") << u"Done."_s << "Done.\r\n"_ba;
    QTest::newRow("ends in ideographic full stop")
        << u"終了。"_s << "\xE7\xB5\x82\xE4\xBA\x86\xE3\x80\x82.\r\n"_ba;
    QTest::newRow("ends in a blank") << u"ファイル /x は開けません。 No such file "_s
                                     << "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB /x "
                                        "\xE3\x81\xAF\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81"
                                        "\x9B\xE3\x82\x93\xE3\x80\x82 No such file .\r\n"_ba;
    QTest::newRow("empty") << QString() << "\r\n"_ba;
    QTest::newRow("ends in a letter") << u"Disk full"_s << "Disk full.\r\n"_ba;
    QTest::newRow("ends in a character below the full stop") << u"Stop!"_s << "Stop!.\r\n"_ba;
    QTest::newRow("line break inside") << u"a\nb"_s << "a\nb.\r\n"_ba;
}

void TestFailureReport::report() {
    QFETCH(QString, message);
    QFETCH(QByteArray, secondLine);
    QCOMPARE(StartupFailureReport(u"EFOpenError"_s, u"fude"_s, kAddress, message),
             HeadLine() + secondLine);
}

void TestFailureReport::cut_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("secondLine");
    // The first line is 57 code units on 64-bit; the message gets what is left of 1025.
    const qsizetype room = 1025 - QString::fromUtf8(HeadLine()).size();
    // 965 'a' plus "." is 966 units; no dot is added, and CR LF brings it to 968, exactly the
    // limit.
    const QString exact = QString(room - 3, u'a') + u'.';  // "." + CR LF fill the text exactly
    QTest::newRow("exactly the limit") << exact << exact.toUtf8() + "\r\n"_ba;
    // 966 'a' plus "." plus CR LF is 969 units, so only the final LF is dropped.
    const QString over = QString(room - 2, u'a') + u'.';
    QTest::newRow("one over: LF cut") << over << over.toUtf8() + "\r"_ba;
    // 967 'b' plus the added "." fills the 968 units, so CR LF is dropped entirely.
    const QString noStop = QString(room - 1, u'b');
    QTest::newRow("added full stop ends the text") << noStop << noStop.toUtf8() + "."_ba;
    const QString longMessage = QString(3000, u'c');
    // A 3000-unit message keeps its first 968 units, with no added dot and no CR LF.
    QTest::newRow("long message") << longMessage << QString(room, u'c').toUtf8();
    // U+20BB7 takes two code units; the cut then falls between them and the lone half goes.
    const QString pairs = QString(room - 1, u'd') + u"𠮷𠮷"_s;
    // The cut at 968 falls after the first pair's high surrogate; that lone half is removed,
    // leaving 967 'd'.
    QTest::newRow("cut inside a surrogate pair") << pairs << QString(room - 1, u'd').toUtf8();
    const QString pairFits = QString(room - 2, u'e') + u"𠮷𠮷"_s;
    // 966 'e' plus one whole pair is exactly 968 units, so the pair stays and the second pair is
    // cut.
    QTest::newRow("pair just fits") << pairFits << pairFits.first(room).toUtf8();
}

void TestFailureReport::cut() {
    QFETCH(QString, message);
    QFETCH(QByteArray, secondLine);
    const QByteArray report = StartupFailureReport(u"EFOpenError"_s, u"fude"_s, kAddress, message);
    QCOMPARE(report, HeadLine() + secondLine);
    // A cut must never leave a lone surrogate, which would turn into invalid UTF-8.
    QVERIFY(QUtf8StringView(report).isValidUtf8());
    // The limit is counted in UTF-16 code units of the decoded report, not in bytes.
    QVERIFY(QString::fromUtf8(report).size() <= 1025);
}

void TestFailureReport::messageBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ends in a blank") << u"ファイル /x は開けません。 No such file "_s
                                     << u"ファイル /x は開けません。 No such file "_s;
    // In the message box, "." is added only when the last character is above "." in code order.
    // "。" and "/" get one; a blank, "!", "." or an empty text do not.
    QTest::newRow("ends in ideographic full stop") << u"終了。"_s << u"終了。."_s;
    QTest::newRow("ends in full stop") << u"Done."_s << u"Done."_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ends in a letter")
        << u"ストリームへの書き込みエラー"_s << u"ストリームへの書き込みエラー."_s;
    QTest::newRow("ends in a character below the full stop") << u"Stop!"_s << u"Stop!"_s;
    QTest::newRow("ends in a slash") << u"/home/u/"_s << u"/home/u/."_s;
}

void TestFailureReport::messageBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(MessageBoxText(message), expected);
}

void TestFailureReport::moduleName() {
    // The executable's own file name, also when argument 0 names something else.
    QCOMPARE(ModuleNameOf(&kMarker), u"tst_failurereport"_s);
    // startsWith allows for a version suffix after ".so" in Qt Core's file name. The actual name
    // is printed on failure.
    QVERIFY2(ModuleNameOf(reinterpret_cast<const void*>(&qVersion)).startsWith(u"libQt6Core.so"_s),
             qPrintable(ModuleNameOf(reinterpret_cast<const void*>(&qVersion))));
    // A null address maps to the fixed placeholder text rather than failing.
    QCOMPARE(ModuleNameOf(nullptr), u"<unknown>"_s);
}

// Started through a link named "ed", this executable's image is still named by its own file.
void TestFailureReport::moduleNameThroughLink() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString link = folder.filePath(u"ed"_s);
    // The symbolic link gives the child process the argument-0 name "ed" while its image stays the
    // real file.
    QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), link));
    QProcess child;
    // Passing "moduleName" runs only that test function in the child. There it still expects the
    // executable's own file name.
    child.start(link, {u"moduleName"_s});
    QVERIFY(child.waitForFinished(30000));
    // A failed check in the child gives a non-zero exit; its standard output carries the test log
    // shown on failure.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardOutput().constData());
}

// The report of a failure raised here reaches descriptor 2 naming this executable's image.
void TestFailureReport::writesToStandardError() {
    int pipeFds[2];
    QCOMPARE(::pipe(pipeFds), 0);
    // Flushing first keeps earlier buffered stderr output out of the pipe.
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    QVERIFY(savedStderr >= 0);
    // Descriptor 2 now writes into the pipe. The original is restored after the report, which also
    // closes the pipe's last write end.
    QVERIFY(::dup2(pipeFds[1], 2) >= 0);
    ::close(pipeFds[1]);

    const void* raisedAt = nullptr;
    try {
        throw EFCreateError(u"ファイル \"/x/y.ini\" を作成できません。Is a directory"_s);
    } catch (const Exception& failure) {
        // The raise address is read before the report is written, so the expected report can be
        // rebuilt from it.
        raisedAt = failure.RaiseAddress();
        WriteStartupFailureReport(failure);
    }
    ::dup2(savedStderr, 2);
    ::close(savedStderr);

    QByteArray written(4096, '\0');
    // A single read into 4096 bytes is expected to collect the whole report.
    const ssize_t n = ::read(pipeFds[0], written.data(), size_t(written.size()));
    ::close(pipeFds[0]);
    QVERIFY(n > 0);
    written.truncate(n);

    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(ModuleNameOf(raisedAt), self);
    QCOMPARE(written,
             StartupFailureReport(u"EFCreateError"_s, self, raisedAt,
                                  u"ファイル \"/x/y.ini\" を作成できません。Is a directory"_s));
    QVERIFY(written.startsWith("EFCreateError \xE3\x81\x8C"));
    // The message ends in a letter, so the report adds "." before CR LF.
    QVERIFY(written.endsWith("Is a directory.\r\n"));
}

// The main function creates a QCoreApplication, which applicationFilePath needs.
QTEST_GUILESS_MAIN(TestFailureReport)
#include "tst_failurereport.moc"
