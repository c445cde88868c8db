// SPDX-License-Identifier: GPL-3.0-or-later
// The application object hands the toolkit argument 0 alone: options meant for Qt on the
// command line change nothing.
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include "platform/gui/application.h"

class tst_ToolkitArguments : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void onlyArgumentZeroReachesTheToolkit();
};

void tst_ToolkitArguments::onlyArgumentZeroReachesTheToolkit() {
    QCOMPARE(QCoreApplication::arguments().size(), 1);
    // Each option below, had it reached Qt, changes one of these.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QWidget window;
    window.setWindowTitle(QStringLiteral("簡易テキストエディタ"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowHandle()->title(), QStringLiteral("簡易テキストエディタ"));
    QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
}

// The application object, not the test's main, brings up Qt here, with the toolkit's options
// after argument 0.
int main(int argc, char** argv) {
    char platform[] = "-platform";
    char minimal[] = "minimal";
    char title[] = "-qwindowtitle";
    char other[] = "OTHER";
    char reverse[] = "-reverse";
    char* arguments[] = {argv[0], platform, minimal, title, other, reverse, nullptr};
    TApplication application(6, arguments);
    tst_ToolkitArguments test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_toolkitarguments.moc"
