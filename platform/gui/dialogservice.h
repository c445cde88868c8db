// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

class QWidget;

// Message dialog kinds and buttons, valued as the result codes and button sets expect.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = std::uint16_t;  // bit n stands for the button of value n
constexpr TMsgDlgButtons MsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    TMsgDlgButtons set = 0;
    for (TMsgDlgBtn b : buttons)
        set = static_cast<TMsgDlgButtons>(set | (1u << b));
    return set;
}

// Result codes of a message dialog.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

enum class TFileDialogKind { Open, Save };

// The modal questions the application asks, behind one interface so that tests can script them.
class TDialogService {
  public:
    virtual ~TDialogService();
    // A message dialog; returns the pressed button's result code, or mrCancel when it ended
    // without one.
    virtual int MessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                              TMsgDlgBtn defaultButton, int x, int y, int helpCtx,
                              const QString& helpFileName) = 0;
    // A file dialog opened in `initialDir` (when not empty) offering `fileName` (when not empty).
    // True when the user confirmed; `fileName` then holds the chosen file's full path.
    virtual bool ExecuteFileDialog(TFileDialogKind kind, const QString& initialDir,
                                   QString& fileName) = 0;
    // The failure box: `text` and a single "OK" button.
    virtual void ShowMessage(const QString& text) = 0;
};

// The dialogs on Qt's message box and file dialog, window-modal on the active window.
class TQtDialogService : public TDialogService {
  public:
    int MessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                      TMsgDlgBtn defaultButton, int x, int y, int helpCtx,
                      const QString& helpFileName) override;
    bool ExecuteFileDialog(TFileDialogKind kind, const QString& initialDir,
                           QString& fileName) override;
    void ShowMessage(const QString& text) override;
};

// The seven-argument message dialog: the default button mbOK is added; without a dialog
// service nothing is shown and the result is 0.
int MessageDlgPosHelp(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
                      int x, int y, const QString& helpFileName);
int MessageDlgPosHelp(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx,
                      int x, int y, const QString& helpFileName, TMsgDlgBtn defaultButton);
