// SPDX-License-Identifier: GPL-3.0-or-later
// The real confirmation on Qt's message box, over the main window: keys, texts and width.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>

#include "formharness.h"

namespace {
const QString kNewMessage =
    QStringLiteral("新規作成を行います。現在の文章は破棄されます。よろしいですか？");
const QString kQuitMessage = QStringLiteral("終了します。よろしいですか？");

// The message box that is shown, if any.
QMessageBox* ShownMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// Asks the confirmation as the editor does, runs `inspect` on the box once it is active, and
// returns the answer. A box still open after `inspect` ends without a button (answer 2).
int Ask(const QString& message, const std::function<void(QMessageBox*)>& inspect) {
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        if (QTest::qWaitFor([&] { return (box = ShownMessageBox()) != nullptr; })) {
            // The offscreen platform activates no window by itself, as a window manager would.
            box->activateWindow();
            if (QTest::qWaitFor([&] { return QApplication::activeWindow() == box; })) {
                inspect(box);
                inspected = true;
            }
        }
        if (QMessageBox* open = ShownMessageBox())
            open->done(-1);
    });
    const int answer = MessageDlgPosHelp(message, mtConfirmation, MsgDlgButtons({mbYes, mbNo}), 0,
                                         -1, -1, QString());
    return inspected ? answer : -100;
}
}  // namespace

class tst_Dialogs : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();
    void confirmationKeys_data();
    void confirmationKeys();
    void closeControlKeepsTheQuestion();
    void confirmationTexts();
    void confirmationShowsEachMessageOnOneLine_data();
    void confirmationShowsEachMessageOnOneLine();

  private:
    std::unique_ptr<EditorHarness> editor_;
};

void tst_Dialogs::init() {
    editor_ = std::make_unique<EditorHarness>();
    editor_->Start();
    editor_->application()->SetDialogService(std::make_unique<TQtDialogService>());
}

void tst_Dialogs::cleanup() {
    editor_.reset();
}

void tst_Dialogs::confirmationKeys_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("answer");
    for (const auto& [asked, message] :
         {std::pair{"before New", kNewMessage}, {"before quitting", kQuitMessage}}) {
        auto row = [&](const char* keys) { return &QTest::addRow("%s, %s", keys, asked); };
        // Return always answers the default "はい"; Space answers the focused button, "はい" at
        // first; Escape answers "いいえ" wherever the focus is.
        *row("Return") << message << QList<int>{Qt::Key_Return} << 6;
        *row("Enter") << message << QList<int>{Qt::Key_Enter} << 6;
        *row("Space") << message << QList<int>{Qt::Key_Space} << 6;
        *row("Tab, Return") << message << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 6;
        *row("Tab, Enter") << message << QList<int>{Qt::Key_Tab, Qt::Key_Enter} << 6;
        *row("Tab, Space") << message << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 7;
        *row("Tab, Tab, Space") << message << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space}
                                << 6;
        *row("Backtab, Return") << message << QList<int>{Qt::Key_Backtab, Qt::Key_Return} << 6;
        *row("Backtab, Space") << message << QList<int>{Qt::Key_Backtab, Qt::Key_Space} << 7;
        *row("Escape") << message << QList<int>{Qt::Key_Escape} << 7;
        *row("Tab, Escape") << message << QList<int>{Qt::Key_Tab, Qt::Key_Escape} << 7;
    }
}

void tst_Dialogs::confirmationKeys() {
    QFETCH(QString, message);
    QFETCH(QList<int>, keys);
    QFETCH(int, answer);
    const int got = Ask(message, [&](QMessageBox* box) {
        for (int key : keys) {
            QVERIFY(box->isVisible());
            QWidget* target = QApplication::focusWidget();
            QVERIFY(target);
            QCOMPARE(target->window(), box);
            QTest::keyClick(target, Qt::Key(key));
        }
    });
    QCOMPARE(got, answer);
}

// The window's close control answers nothing: the question stays open until a key or a button
// answers it.
void tst_Dialogs::closeControlKeepsTheQuestion() {
    const int got = Ask(kNewMessage, [&](QMessageBox* box) {
        QVERIFY(!box->close());
        QVERIFY(box->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    QCOMPARE(got, 7);
}

void tst_Dialogs::confirmationTexts() {
    QStringList buttons;
    QString title, headline, message;
    QCOMPARE(Ask(kNewMessage,
                 [&](QMessageBox* box) {
                     title = box->windowTitle();
                     headline = box->text();
                     message = box->informativeText();
                     for (QAbstractButton* b : box->buttons())
                         buttons.append(b->text());
                     QCOMPARE(QApplication::focusWidget(), box->defaultButton());
                 }),
             2);
    QCOMPARE(title, QStringLiteral("確認"));
    QCOMPARE(headline, QStringLiteral("確認"));
    QCOMPARE(message, kNewMessage);
    QCOMPARE(buttons, (QStringList{QStringLiteral("はい"), QStringLiteral("いいえ")}));
}

void tst_Dialogs::confirmationShowsEachMessageOnOneLine_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("before New") << kNewMessage;
    QTest::newRow("before quitting") << kQuitMessage;
}

void tst_Dialogs::confirmationShowsEachMessageOnOneLine() {
    QFETCH(QString, message);
    int labels = 0;
    Ask(message, [&](QMessageBox* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != message)
                continue;
            ++labels;
            // As high as one character of it: the width the label wraps at, not just the sum
            // of the characters' rounded advances.
            QLabel oneCharacter(message.left(1));
            oneCharacter.setFont(label->font());
            oneCharacter.setWordWrap(true);
            oneCharacter.setContentsMargins(label->contentsMargins());
            QCOMPARE(label->heightForWidth(label->width()),
                     oneCharacter.heightForWidth(QWIDGETSIZE_MAX));
        }
    });
    QCOMPARE(labels, 1);
}

QTEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
