// SPDX-License-Identifier: GPL-3.0-or-later
// The text area still hands keys to the input method after each of the editor's dialogs has
// closed: the real dialogs over the main window, with a platform input context on the offscreen
// platform (the one QT_IM_MODULE names; the test's environment sets it).
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>
#include <sys/stat.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "formharness.h"
#include "tests/common/files.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Whether the platform input context takes the keys: Qt asks the focus object's ImEnabled when
// it is announced (or when told to ask again) and keeps the answer, which ibus's context reads
// for every key.
bool KeysGoToInputMethod() {
    const QPlatformInputContext* context =
        QGuiApplicationPrivate::platformIntegration()->inputContext();
    return context && context->inputMethodAccepted();
}

// The editor's dialog that is shown, if any.
QDialog* ShownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

using Answer = std::function<void(QDialog*)>;

// Answers the dialogs the editor shows next, in turn, each once it is active; then, as a window
// manager does, activates the main window again while the dialog's call has not returned yet.
// `answered` counts the dialogs answered.
void AnswerDialogs(QWidget* mainWindow, QList<Answer> answers, int& answered) {
    if (answers.isEmpty())
        return;
    QTimer::singleShot(0, mainWindow, [mainWindow, answers, &answered]() mutable {
        QDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = ShownDialog()) != nullptr; }))
            return;
        dialog->activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }))
            return;
        answers.takeFirst()(dialog);
        mainWindow->activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == mainWindow; }))
            return;
        ++answered;
        AnswerDialogs(mainWindow, answers, answered);
    });
}

// The answer a table entry names: "cancel", "choose <path>" (typed into the file dialog, then
// confirmed as Return does) or "press <button text>".
Answer AnswerNamed(const QString& name) {
    const QString argument = name.section(QLatin1Char(' '), 1);
    if (name.startsWith(QLatin1String("choose "))) {
        return [argument](QDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(argument);
            QMetaObject::invokeMethod(dialog, "accept");
        };
    }
    if (name.startsWith(QLatin1String("press "))) {
        return [argument](QDialog* dialog) {
            for (QAbstractButton* button : qobject_cast<QMessageBox*>(dialog)->buttons()) {
                if (button->text() == argument)
                    button->click();
            }
        };
    }
    return [](QDialog* dialog) { dialog->reject(); };
}

}  // namespace

class tst_InputMethod : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void keysGoToInputMethodAfterDialog_data();
    void keysGoToInputMethodAfterDialog();

  private:
    std::unique_ptr<EditorHarness> editor_;
};

void tst_InputMethod::initTestCase() {
    QVERIFY2(QGuiApplicationPrivate::platformIntegration()->inputContext(),
             "no platform input context: QT_IM_MODULE names none that loads");
}

void tst_InputMethod::init() {
    editor_ = std::make_unique<EditorHarness>();
    editor_->Start();
    editor_->application()->SetDialogService(std::make_unique<TQtDialogService>());
    editor_->form()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(editor_->form()));
    QTRY_COMPARE(QGuiApplication::focusObject(), editor_->memo());
    QVERIFY(KeysGoToInputMethod());
}

void tst_InputMethod::cleanup() {
    editor_.reset();
}

void tst_InputMethod::keysGoToInputMethodAfterDialog_data() {
    QTest::addColumn<QString>("command");      // the menu item's action
    QTest::addColumn<QStringList>("answers");  // in a file name, %1 is the test's folder
    QTest::newRow("Open cancelled") << u"MenuItem3"_s << QStringList{u"cancel"_s};
    QTest::newRow("Open answered") << u"MenuItem3"_s << QStringList{u"choose %1a.txt"_s};
    QTest::newRow("Open refused, failure box")
        << u"MenuItem3"_s << QStringList{u"choose %1fifo"_s, u"press OK"_s};
    QTest::newRow("Save As cancelled") << u"MenuItem4"_s << QStringList{u"cancel"_s};
    QTest::newRow("Save As answered") << u"MenuItem4"_s << QStringList{u"choose %1b.txt"_s};
    QTest::newRow("New answered No") << u"MenuItem2"_s << QStringList{u"press いいえ"_s};
    QTest::newRow("New answered Yes") << u"MenuItem2"_s << QStringList{u"press はい"_s};
}

// Qt's dialogs end once the main window is active again (as a window manager activates it as
// soon as the dialog is hidden); what they do last must not leave the text area without the
// input method.
void tst_InputMethod::keysGoToInputMethodAfterDialog() {
    QFETCH(QString, command);
    QFETCH(QStringList, answers);
    WriteFileBytes(editor_->Path(QStringLiteral("a.txt")), "a");
    QCOMPARE(mkfifo(editor_->Path(QStringLiteral("fifo")).toUtf8().constData(), 0600), 0);
    QList<Answer> steps;
    for (const QString& answer : answers)
        steps.append(AnswerNamed(QString(answer).replace(u"%1"_s, editor_->Folder())));
    int answered = 0;
    AnswerDialogs(editor_->form(), steps, answered);
    editor_->form()->findChild<QAction*>(command)->trigger();
    QCOMPARE(answered, steps.size());
    QCOMPARE(QGuiApplication::focusObject(), editor_->memo());
    QVERIFY(KeysGoToInputMethod());
}

QTEST_MAIN(tst_InputMethod)
#include "tst_inputmethod.moc"
