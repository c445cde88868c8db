// SPDX-License-Identifier: GPL-3.0-or-later
// On a Japanese desktop the toolkit's own texts are Japanese too: the file dialogs the editor
// shows, their questions and refusals. Run with a Japanese locale in the environment.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTest>
#include <QTimer>

#include "formharness.h"

namespace {

// True when the text holds kana or kanji.
bool IsJapanese(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x4E00 && u <= 0x9FFF))
            return true;
    }
    return false;
}

// The file dialog that is shown, if any.
QFileDialog* ShownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

}  // namespace

class tst_ToolkitTexts : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fileDialogs_data();
    void fileDialogs();
    void questionsAndRefusals_data();
    void questionsAndRefusals();

  private:
    std::unique_ptr<EditorHarness> editor_;
};

void tst_ToolkitTexts::initTestCase() {
    QCOMPARE(QLocale::system().language(), QLocale::Japanese);
    const QString catalog =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    if (!QFile::exists(catalog))
        QSKIP(qPrintable(QStringLiteral("Qt's Japanese texts are not installed (%1; Debian: "
                                        "qt6-translations-l10n)")
                             .arg(catalog)));
}

void tst_ToolkitTexts::init() {
    editor_ = std::make_unique<EditorHarness>();
    editor_->Start();
    editor_->application()->SetDialogService(std::make_unique<TQtDialogService>());
}

void tst_ToolkitTexts::cleanup() {
    editor_.reset();
}

void tst_ToolkitTexts::fileDialogs_data() {
    QTest::addColumn<TFileDialogKind>("kind");
    QTest::newRow("Open") << TFileDialogKind::Open;
    QTest::newRow("Save As") << TFileDialogKind::Save;
}

// Every caption of the dialog the editor shows: its title, labels and buttons.
void tst_ToolkitTexts::fileDialogs() {
    QFETCH(TFileDialogKind, kind);
    QStringList texts;
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = ShownFileDialog()) != nullptr; }))
            return;
        texts.append(dialog->windowTitle());
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                texts.append(label->text());
        }
        for (QAbstractButton* button :
             dialog->findChild<QDialogButtonBox*>()->findChildren<QAbstractButton*>())
            texts.append(button->text());
        dialog->reject();
    });
    QString fileName;
    QVERIFY(!Application->DialogService()->ExecuteFileDialog(kind, editor_->Folder(), fileName));
    QVERIFY(texts.size() >= 6);  // title, the folder, name and type labels, two buttons
    for (const QString& text : texts)
        QVERIFY2(IsJapanese(text), qPrintable(text));
}

void tst_ToolkitTexts::questionsAndRefusals_data() {
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    // What the file dialogs ask or refuse on their own, and the buttons of those boxes.
    QTest::newRow("replace") << QByteArray("QFileDialog")
                             << QByteArray("%1 already exists.\nDo you want to replace it?");
    QTest::newRow("not found")
        << QByteArray("QFileDialog")
        << QByteArray("%1\nFile not found.\nPlease verify the correct file name was given.");
    QTest::newRow("folder not found")
        << QByteArray("QFileDialog")
        << QByteArray(
               "%1\nDirectory not found.\nPlease verify the correct directory name was "
               "given.");
    QTest::newRow("Yes") << QByteArray("QPlatformTheme") << QByteArray("&Yes");
    QTest::newRow("No") << QByteArray("QPlatformTheme") << QByteArray("&No");
}

void tst_ToolkitTexts::questionsAndRefusals() {
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    const QString text = QCoreApplication::translate(context.constData(), source.constData());
    QVERIFY2(IsJapanese(text), qPrintable(text));
}

QTEST_MAIN(tst_ToolkitTexts)
#include "tst_toolkittexts.moc"
