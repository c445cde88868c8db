// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QMenuBar>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include "platform/gui/dialogservice.h"

// The window's main menu and its items: Qt's menu bar and actions.
class TMainMenu : public QMenuBar {
    Q_OBJECT
  public:
    using QMenuBar::QMenuBar;
};
using TMenuItem = QAction;

// An empty status bar with a size grip.
class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);
};

// A file dialog component: its settings live in the stored layout; Execute() runs the dialog
// service's file dialog. It never shows itself as a widget.
class TCommonDialog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(QString DefaultExt MEMBER DefaultExt)
    Q_PROPERTY(QString Options MEMBER Options)

  public:
    TCommonDialog(TFileDialogKind kind, QWidget* parent);

    // Shows the dialog modally; true when the user confirmed. FileName then holds the chosen
    // file's full path, with no extension added; otherwise it is unchanged.
    bool Execute();

    QString InitialDir;
    QString FileName;
    QString DefaultExt;  // stored, but never added to a chosen name
    QString Options;     // stored; only multiple selection would matter, and it is never set

  private:
    TFileDialogKind kind_;
};

class TOpenDialog : public TCommonDialog {
    Q_OBJECT
  public:
    explicit TOpenDialog(QWidget* parent = nullptr)
        : TCommonDialog(TFileDialogKind::Open, parent) {}
};

class TSaveDialog : public TCommonDialog {
    Q_OBJECT
  public:
    explicit TSaveDialog(QWidget* parent = nullptr)
        : TCommonDialog(TFileDialogKind::Save, parent) {}
};
