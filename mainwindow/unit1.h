// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "platform/gui/form.h"
#include "ui_unit1.h"

// The editor's main window: a text area under a File and an Edit menu, and the current file path.
class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT

  public:
    TForm1();
    ~TForm1() override;

  public slots:
    // Published handlers, bound by name in the stored layout.
    void FormCreate(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void MenuItem2Click(QObject* Sender);   // New
    void MenuItem3Click(QObject* Sender);   // Open
    void MenuItem4Click(QObject* Sender);   // Save As
    void MenuItem5Click(QObject* Sender);   // Exit
    void MenuItem7Click(QObject* Sender);   // Undo
    void MenuItem9Click(QObject* Sender);   // Cut
    void MenuItem10Click(QObject* Sender);  // Copy
    void MenuItem11Click(QObject* Sender);  // Paste
    void MenuItem12Click(QObject* Sender);  // Delete

  private:
    friend class TestForm1Access;

    void OpenIniFile();
    void SaveIniFile();

    QString FName;  // current file path
};

// The one main window; set before its construction, cleared when that fails.
extern TForm1* Form1;
