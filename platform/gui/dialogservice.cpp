// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/dialogservice.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "platform/gui/application.h"
#include "platform/gui/form.h"
#include "platform/gui/resourcestrings.h"

TDialogService::~TDialogService() = default;

namespace {

// Result code of each button value.
constexpr int kButtonResults[] = {mrYes, mrNo, mrOk, mrCancel, 3, 4, 5, 8, 9, 10, 0, 11};

// The window a dialog attaches to: the active one, or the main window while none is active
// (right after a file dialog has closed, say).
QWidget* DialogParent() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return Application ? Application->MainForm() : nullptr;
}

// Widens the box so that the message reads on one line, up to half the screen's width: Qt
// sizes the message for a narrow box, and Japanese text, which has no spaces, breaks anywhere.
void KeepMessageOnOneLine(QMessageBox& box, const QString& msg) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!label)
        return;
    const QWidget* parent = box.parentWidget();
    const int room = (parent ? parent->screen() : box.screen())->availableGeometry().width() / 2;
    // The line breaker adds up unrounded advances.
    const auto oneLine =
        static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(msg)));
    label->setMinimumWidth(std::min(oneLine, room));
}

}  // namespace

int TQtDialogService::MessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                                    TMsgDlgBtn defaultButton, int, int, int, const QString&) {
    QMessageBox box(DialogParent());
    box.setWindowModality(Qt::WindowModal);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(ResourceStrings().captions[dlgType]);
    box.setText(ResourceStrings().captions[dlgType]);
    box.setInformativeText(msg);
    // The default button comes first when it is in the set, then the others in ascending value;
    // the first added is the one Return presses.
    QList<QPushButton*> added;
    QList<int> results;
    auto add = [&](int value) {
        added.append(box.addButton(ResourceStrings().buttons[value], QMessageBox::ActionRole));
        results.append(kButtonResults[value]);
    };
    if (buttons & (1u << defaultButton))
        add(defaultButton);
    for (int value = mbYes; value <= mbClose; ++value) {
        if (value != defaultButton && (buttons & (1u << value)))
            add(value);
    }
    // NOTE: a dialog's push buttons become the default while they have the focus, so Return
    // would answer the focused one; Return stays with the default, Space presses the focused one.
    for (QPushButton* button : added)
        button->setAutoDefault(false);
    if (!added.isEmpty())
        box.setDefaultButton(added.first());
    // Escape says no. NOTE: not through setEscapeButton(), which would make the window's close
    // control answer no as well; that control answers nothing and the question stays.
    if (const qsizetype no = results.indexOf(mrNo); no >= 0) {
        auto* escape = new QShortcut(QKeySequence::Cancel, &box);
        QObject::connect(escape, &QShortcut::activated, added[no], &QAbstractButton::click);
    }
    KeepMessageOnOneLine(box, msg);
    box.exec();
    const qsizetype index = added.indexOf(box.clickedButton());
    return index < 0 ? mrCancel : results[index];
}

bool TQtDialogService::ExecuteFileDialog(TFileDialogKind kind, const QString& initialDir,
                                         QString& fileName) {
    QFileDialog dialog(DialogParent());
    dialog.setWindowModality(Qt::WindowModal);
    if (kind == TFileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (!initialDir.isEmpty())
        dialog.setDirectory(initialDir);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    fileName = chosen.first();
    return true;
}

void TQtDialogService::ShowMessage(const QString& text) {
    QMessageBox box(DialogParent());
    box.setWindowModality(Qt::WindowModal);
    if (Application && Application->MainForm()) {
        box.setWindowTitle(Application->MainForm()->windowTitle());
    }
    box.setText(text);
    box.setDefaultButton(box.addButton(ResourceStrings().buttons[mbOK], QMessageBox::AcceptRole));
    box.exec();
}

int MessageDlgPosHelp(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
                      int x, int y, const QString& helpFileName) {
    return MessageDlgPosHelp(msg, dlgType, buttons, helpCtx, x, y, helpFileName, mbOK);
}

int MessageDlgPosHelp(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
                      int x, int y, const QString& helpFileName, TMsgDlgBtn defaultButton) {
    TDialogService* service = Application ? Application->DialogService() : nullptr;
    if (!service)
        return mrNone;
    return service->MessageDialog(msg, dlgType, buttons, defaultButton, x, y, helpCtx,
                                  helpFileName);
}
