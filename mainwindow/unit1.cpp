// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/unit1.h"

#include "mainwindow/filedialogs.h"
#include "platform/gui/dialogservice.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/filenames.h"

TForm1* Form1 = nullptr;

namespace {

// Asks a yes-or-no question; returns the result code: 6 for Yes, 7 for No.
int Confirm(const QString& message) {
    return MessageDlgPosHelp(message, mtConfirmation, MsgDlgButtons({mbYes, mbNo}), 0, -1, -1,
                             QString());
}

}  // namespace

TForm1::TForm1() {
    setupUi(this);
    BindStoredHandlers();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(QObject*) {
    FName.clear();
    OpenIniFile();
    Memo1->SetFocus();
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose) {
    if (Confirm(QStringLiteral("終了します。よろしいですか？")) == 7)
        CanClose = false;
}

void TForm1::FormClose(QObject*, TCloseAction&) {
    SaveIniFile();
}

// New: empties the text after a confirmation; the file path stays.
void TForm1::MenuItem2Click(QObject*) {
    const QString message =
        QStringLiteral("新規作成を行います。現在の文章は破棄されます。よろしいですか？");
    if (Confirm(message) == 6) {
        Memo1->SetSelLength(0);
        Memo1->SetSelStart(0);
        Memo1->Lines()->Clear();
    }
}

// Open: loads the chosen file. The text is replaced only once the whole file has been read,
// so a file that fails to load leaves the user's text as it was.
void TForm1::MenuItem3Click(QObject*) {
    PrimeFileDialog(OpenDialog1, FName);
    if (!OpenDialog1->Execute())
        return;
    const QString chosen = OpenDialog1->FileName;
    if (!FileExists(chosen))
        return;
    Memo1->Lines()->LoadFromFile(chosen);
    Memo1->SetSelLength(0);
    Memo1->SetSelStart(0);
    FName = chosen;
}

// Save As: writes the text as UTF-8 with a byte-order mark to the chosen file.
void TForm1::MenuItem4Click(QObject*) {
    PrimeFileDialog(SaveDialog1, FName);
    if (!SaveDialog1->Execute())
        return;
    const QString path = SaveDialog1->FileName;
    Memo1->Lines()->SaveToFile(path, TEncoding::GetUTF8());
    FName = path;
}

void TForm1::MenuItem5Click(QObject*) {
    Close();
}

void TForm1::MenuItem7Click(QObject*) {
    try {
        Memo1->UnDo();
    } catch (...) {
    }
}

void TForm1::MenuItem9Click(QObject*) {
    try {
        Memo1->CutToClipboard();
    } catch (...) {
    }
}

void TForm1::MenuItem10Click(QObject*) {
    try {
        Memo1->CopyToClipboard();
    } catch (...) {
    }
}

// Paste: the caret lands right after the pasted text, nothing selected.
void TForm1::MenuItem11Click(QObject*) {
    const int p = Memo1->SelStart();
    const int n = Memo1->TextLength();
    const int k = Memo1->SelLength();
    try {
        Memo1->PasteFromClipboard();
        const int m = Memo1->TextLength();
        // A selection that is still there means nothing was pasted: collapse onto its start.
        const int replaced = Memo1->SelLength() > 0 ? 0 : k;
        Memo1->SetSelStart(p + (m - n) + replaced);
    } catch (...) {
    }
}

void TForm1::MenuItem12Click(QObject*) {
    try {
        Memo1->DeleteSelection();
    } catch (...) {
    }
}
