// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's messages: silent once it has started, but a start it cannot make is told on
// standard error and fails with status 1. Each case runs this program again as a child that
// brings up the application object itself.
#include <sys/resource.h>

#include <QProcess>
#include <QTest>

#include "platform/gui/application.h"

namespace {

constexpr char kChild[] = "--child";

// The child: messages before, during and after the start, then a fatal one.
int RunChild(int argc, char** argv) {
    SilenceToolkitMessages();
    qWarning("warned before the start");
    TApplication application(argc > 0 ? 1 : 0, argv);
    qWarning("warned after the start");
    qCritical("critical after the start");
    qInfo("told after the start");
    // The abort that follows leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    qFatal("fatal after the start");
}

}  // namespace

class tst_ToolkitMessages : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void platformThatCannotStartFailsTheStart();
    void startedToolkitIsSilentButForAFatalMessage();

  private:
    // Runs the child on platform `platform`; false when it did not end in time.
    bool RunChildOn(const QString& platform);

    QProcess child_;
};

bool tst_ToolkitMessages::RunChildOn(const QString& platform) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    child_.setProcessEnvironment(environment);
    child_.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChild)});
    return child_.waitForFinished(30000);
}

void tst_ToolkitMessages::platformThatCannotStartFailsTheStart() {
    QVERIFY(RunChildOn(QStringLiteral("nonexistent")));
    const QString errors = QString::fromUtf8(child_.readAllStandardError());
    QCOMPARE(child_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child_.exitCode(), 1);
    QCOMPARE(child_.readAllStandardOutput(), QByteArray());
    // What the toolkit said while it started comes first; its fatal message last.
    QVERIFY2(errors.startsWith(QStringLiteral("warned before the start\n")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("\"nonexistent\"")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("This application failed to start because no Qt "
                                            "platform plugin could be initialized.")),
             qPrintable(errors));
    QVERIFY(!errors.contains(QStringLiteral("after the start")));
}

void tst_ToolkitMessages::startedToolkitIsSilentButForAFatalMessage() {
    QVERIFY(RunChildOn(QStringLiteral("offscreen")));
    QCOMPARE(child_.exitStatus(), QProcess::CrashExit);  // the toolkit aborts, as it always does
    QCOMPARE(child_.readAllStandardError(), QByteArray("fatal after the start\n"));
    QCOMPARE(child_.readAllStandardOutput(), QByteArray());
}

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], kChild) == 0)
        return RunChild(argc, argv);
    QCoreApplication application(argc, argv);
    tst_ToolkitMessages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolkitmessages.moc"
