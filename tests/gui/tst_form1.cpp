// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the main window's layout and the settings file it reads and writes back.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

#include "formharness.h"
#include "platform/rtl/exception.h"
#include "tests/common/bytes.h"
#include "tests/common/lockholder.h"

class tst_Form1 : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void firstStartShowsDefaultsAndCreatesSettings();
    void menusAndShortcutsAsStored();
    void settingsPlaceTheWindowAndRestoreThePath();
    void settingsAreNormalisedAtStart();
    void movedWindowReportsItsNewFrame();
    void frameValues_data();
    void frameValues();
    void undecodableSettingsAreKeptAtStart();
    void unwritableSettingsStopTheStart();
    void lockedSettingsStopTheStart();
};

void tst_Form1::firstStartShowsDefaultsAndCreatesSettings() {
    EditorHarness editor;
    // Form1 stays null until Start creates the form, which the application then reports as its
    // MainForm.
    QCOMPARE(Form1, nullptr);
    editor.Start();
    QVERIFY(Form1 != nullptr);
    QCOMPARE(editor.application()->MainForm(), Form1);
    QCOMPARE(Form1->windowTitle(), QStringLiteral("簡易テキストエディタ"));
    // With no settings file, the window takes the default frame: 0, 0, 320 by 240.
    QCOMPARE(Form1->Left(), 0);
    QCOMPARE(Form1->Top(), 0);
    QCOMPARE(Form1->Width(), 320);
    QCOMPARE(Form1->Height(), 240);
    QVERIFY(editor.fname().isEmpty());
    QCOMPARE(editor.memo()->Text(), QString());
    QCOMPARE(Form1->focusWidget(), editor.memo());
    QCOMPARE(Form1->StatusBar1->height(), 16);
    QVERIFY(Form1->StatusBar1->isSizeGripEnabled());
    QVERIFY(Form1->StatusBar1->currentMessage().isEmpty());
    // The first start writes a settings file that holds only the UTF-8 mark.
    QCOMPARE(editor.ReadSettings(), kUtf8Bom);
}

void tst_Form1::menusAndShortcutsAsStored() {
    EditorHarness editor;
    editor.Start();
    const QList<QAction*> top = Form1->MainMenu1->actions();
    QCOMPARE(top.size(), 2);
    QCOMPARE(top[0]->text(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(top[1]->text(), QStringLiteral("編集(&E)"));
    struct Item {
        const char16_t* text;
        const char* shortcut;
        bool separator;
    };
    // Each row gives an entry's text, its shortcut as text and whether it is a separator. An empty
    // shortcut becomes an empty QKeySequence, so none of the File menu's entries may have a
    // shortcut.
    const Item file[] = {{u"新規作成(&N)", "", false},
                         {u"開く(&O)", "", false},
                         {u"名前をつけて保存(&S)", "", false},
                         {u"終了(&X)", "", false}};
    const Item edit[] = {{u"元に戻す(&U)", "Ctrl+Z", false}, {u"", "", true},
                         {u"切り取り(&T)", "Ctrl+X", false}, {u"コピー(&C)", "Ctrl+C", false},
                         {u"貼り付け(&P)", "Ctrl+V", false}, {u"削除(&D)", "Ctrl+Del", false}};
    // Compares the menu's entries with items in order, by count, text, shortcut and separator
    // flag, and requires each entry to be enabled.
    auto check = [](QMenu* menu, const Item* items, int count) {
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(actions[i]->text(), QString::fromUtf16(items[i].text));
            QCOMPARE(actions[i]->shortcut(), QKeySequence(QString::fromLatin1(items[i].shortcut)));
            QCOMPARE(actions[i]->isSeparator(), items[i].separator);
            QVERIFY(actions[i]->isEnabled());
        }
    };
    check(Form1->MenuItem1, file, 4);
    check(Form1->MenuItem6, edit, 6);
}

void tst_Form1::settingsPlaceTheWindowAndRestoreThePath() {
    EditorHarness editor;
    // The settings are INI text: [Form] gives the frame, and Name under [File] gives the last
    // path, kept whole with its blank.
    editor.WriteSettings("[Form]\nX=15\nY=25\nW=400\nH=300\n\n[File]\nName=/tmp/a b/c.txt\n\n");
    editor.Start();
    QCOMPARE(Form1->Left(), 15);
    QCOMPARE(Form1->Top(), 25);
    QCOMPARE(Form1->Width(), 400);
    QCOMPARE(Form1->Height(), 300);
    // frameGeometry matching these values shows that Left, Top, Width and Height describe the
    // outer frame.
    QCOMPARE(Form1->frameGeometry(), QRect(15, 25, 400, 300));
    QCOMPARE(editor.fname(), QStringLiteral("/tmp/a b/c.txt"));
    QCOMPARE(editor.memo()->Text(), QString());  // the path only primes the dialogs
}

// The frame written at close is the one the user left, not the one read at start.
void tst_Form1::movedWindowReportsItsNewFrame() {
    EditorHarness editor;
    editor.WriteSettings("[Form]\nX=15\nY=25\nW=400\nH=300\n");
    editor.Start();
    Form1->move(60, 70);
    // The size grows by 10 and 20, so the 400 by 300 frame becomes 410 by 320.
    Form1->resize(Form1->size() + QSize(10, 20));
    // QTRY_COMPARE waits until the window system has reported the move before the other values are
    // checked.
    QTRY_COMPARE(Form1->Left(), 60);
    QCOMPARE(Form1->Top(), 70);
    QCOMPARE(Form1->Width(), 410);
    QCOMPARE(Form1->Height(), 320);
}

void tst_Form1::frameValues_data() {
    QTest::addColumn<QList<int>>("values");  // X, Y, W, H as the settings file holds them
    QTest::addColumn<bool>("exact");         // ordinary values come back as they are
    QTest::newRow("ordinary") << QList<int>{15, 25, 400, 300} << true;
    QTest::newRow("defaults") << QList<int>{0, 0, 320, 240} << true;
    QTest::newRow("whole screen") << QList<int>{0, 0, 800, 600} << true;
    QTest::newRow("lower right corner") << QList<int>{700, 500, 300, 200} << true;
    // For each of X, Y, W and H, five rows replace that one value of the base 40, 50, 500, 400
    // with an extreme, named for example "W=-40000". That makes 20 rows, then two with all four
    // values extreme.
    const char* const keys[] = {"X", "Y", "W", "H"};
    const int extremes[] = {40000, INT_MAX, INT_MIN, -40000, 0};
    for (int k = 0; k < 4; ++k) {
        for (const int extreme : extremes) {
            QList<int> values{40, 50, 500, 400};
            values[k] = extreme;
            QTest::addRow("%s=%d", keys[k], extreme) << values << false;
        }
    }
    QTest::newRow("all at the top") << QList<int>{INT_MAX, INT_MAX, INT_MAX, INT_MAX} << false;
    QTest::newRow("all at the bottom") << QList<int>{INT_MIN, INT_MIN, INT_MIN, INT_MIN} << false;
}

// Values the desktop can show come back exactly, also after a second start from what the close
// wrote; others are bounded: no larger than the desktop, no smaller than the window's minimum,
// the top edge on the desktop and a part of the frame across it; the ordinary values beside them
// are kept.
// (The offscreen platform moves a window right of x 0 by its margin, so no row is left of it.)
void tst_Form1::frameValues() {
    QFETCH(QList<int>, values);
    QFETCH(bool, exact);
    // Builds the settings text from the row's four numbers; toLatin1 is enough because the text
    // holds only ASCII.
    const QByteArray settings = QStringLiteral("[Form]\nX=%1\nY=%2\nW=%3\nH=%4\n")
                                    .arg(values[0])
                                    .arg(values[1])
                                    .arg(values[2])
                                    .arg(values[3])
                                    .toLatin1();
    QRect frame;
    QByteArray written;
    {
        EditorHarness editor;
        editor.WriteSettings(settings);
        editor.Start();
        frame = QRect(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height());
        QCOMPARE(Form1->frameGeometry(), frame);
        if (exact) {
            QCOMPARE(frame, QRect(values[0], values[1], values[2], values[3]));
        } else {
            // A bounded frame must be no smaller than minimumSizeHint and no larger than the
            // available area. At least min(side, 64) pixels of it must lie on the desktop in each
            // direction, and its top must not be above the desktop.
            const QRect desktop = Form1->screen()->virtualGeometry();
            const QRect available = Form1->screen()->availableVirtualGeometry();
            const QSize least = Form1->minimumSizeHint();
            QVERIFY2(
                frame.width() >= least.width() && frame.width() <= available.width() &&
                    frame.height() >= least.height() && frame.height() <= available.height(),
                qPrintable(QStringLiteral("size %1 x %2").arg(frame.width()).arg(frame.height())));
            const QRect onDesktop = frame.intersected(desktop);
            QVERIFY2(onDesktop.width() >= std::min(frame.width(), 64) &&
                         onDesktop.height() >= std::min(frame.height(), 64) &&
                         frame.top() >= desktop.top(),
                     qPrintable(QStringLiteral("at %1, %2").arg(frame.x()).arg(frame.y())));
            // A value equal to the base value in its place must come back unchanged. For example,
            // row "X=40000" must keep Y 50, W 500 and H 400.
            const int kept[] = {frame.x(), frame.y(), frame.width(), frame.height()};
            for (int k = 0; k < 4; ++k) {
                if (values[k] == QList<int>{40, 50, 500, 400}[k])
                    QCOMPARE(kept[k], values[k]);
            }
        }
        // The close writes the frame the window shows, and the next start shows it again.
        editor.dialogs()->answers.enqueue(6);
        Form1->MenuItem5->trigger();
        QVERIFY(editor.application()->Terminated());
        // Read inside the block, while the harness still exists.
        written = editor.ReadSettings();
    }
    // The written file holds the mark, the frame as the window showed it, and an empty Name
    // because no file was opened or saved.
    QCOMPARE(written,
             kUtf8Bom + QStringLiteral("[Form]\nX=%1\nY=%2\nW=%3\nH=%4\n\n[File]\nName=\n\n")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())
                            .toLatin1());
    // Bounded rows end here; exact rows start again from the written file.
    if (!exact)
        return;
    // Built after the first harness's block has ended.
    EditorHarness again;
    again.WriteSettings(written);
    again.Start();
    QCOMPARE(QRect(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()), frame);
    QCOMPARE(Form1->frameGeometry(), frame);
}

void tst_Form1::settingsAreNormalisedAtStart() {
    EditorHarness editor;
    // The file uses CRLF breaks, a ';' comment, a line without '=', a section name and key padded
    // with blanks, and a blank line. The start rewrites it with LF breaks and the name and key
    // trimmed, drops those other lines, and keeps "# note=1" as written.
    editor.WriteSettings("; comment\r\nstray line\r\n[ Form ]\r\n X = 7 \r\n\r\n# note=1\r\n");
    editor.Start();
    QCOMPARE(Form1->Left(), 7);
    QCOMPARE(editor.ReadSettings(), kUtf8Bom + "[Form]\nX=7\n# note=1\n\n");
}

void tst_Form1::undecodableSettingsAreKeptAtStart() {
    EditorHarness editor;
    // The byte \xE9 here is not valid UTF-8, so the file cannot be decoded.
    const QByteArray latin1("[Form]\nX=5\nName=caf\xE9\n");
    editor.WriteSettings(latin1);
    editor.Start();
    QCOMPARE(Form1->Left(), 0);  // nothing of an undecodable file is read
    // The start leaves the undecodable file as it was instead of rewriting it.
    QCOMPARE(editor.ReadSettings(), latin1);
}

void tst_Form1::unwritableSettingsStopTheStart() {
    EditorHarness editor;
    // A folder at the settings path makes creating the settings file fail.
    QVERIFY(QDir().mkdir(editor.SettingsPath()));
    bool raised = false;
    try {
        // CreateForm and CreateForms are called directly rather than through Start, so the
        // exception reaches the catch below.
        editor.application()->CreateForm(Form1);
        editor.application()->CreateForms();
    } catch (const EFCreateError& failure) {
        raised = true;
        QVERIFY(failure.Message().startsWith(QStringLiteral("ファイル \"") + editor.SettingsPath() +
                                             QStringLiteral("\" を作成できません。")));
    }
    QVERIFY(raised);
    // After the failure no form is left: Form1 and MainForm are null and no top-level window is
    // visible.
    QCOMPARE(Form1, nullptr);
    QCOMPARE(editor.application()->MainForm(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

void tst_Form1::lockedSettingsStopTheStart() {
    EditorHarness editor;
    editor.WriteSettings("[Form]\nX=1\n");
    LockHolder holder(editor.SettingsPath());
    QVERIFY(holder.Locked());
    bool raised = false;
    try {
        editor.application()->CreateForm(Form1);
        editor.application()->CreateForms();
    } catch (const EFOpenError& failure) {
        raised = true;
        QVERIFY(failure.Message().startsWith(QStringLiteral("ファイル ") + editor.SettingsPath() +
                                             QStringLiteral(" は開けません。 ")));
        QVERIFY(failure.Message().endsWith(QLatin1Char(' ')));
    }
    // Released only after the start has failed, so the attempt met the lock.
    holder.Release();
    QVERIFY(raised);
    QCOMPARE(Form1, nullptr);
    // The failed start leaves the settings file's bytes as they were.
    QCOMPARE(editor.ReadSettings(), QByteArray("[Form]\nX=1\n"));
}

QTEST_MAIN(tst_Form1)
#include "tst_form1.moc"
