// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "platform/rtl/textcodec.h"

// In-memory INI store: reads the whole file when created, writes it whole on UpdateFile().
// Sections and keys match without regard to case; duplicates are kept, the first one wins.
class TMemIniFile {
  public:
    // Reads the file at `fileName` (nothing when there is none or it is a folder).
    // Raises EFOpenError when a file is there but cannot be read.
    explicit TMemIniFile(QString fileName);
    ~TMemIniFile();

    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);

    // Writes the whole store back in its normalised form and encoding, mark first.
    // Raises EFCreateError or EWriteError. A file whose text could not be decoded is left as it
    // is until a value has been written into the store.
    void UpdateFile();

    // The bytes UpdateFile() writes.
    QByteArray ToBytes() const;

    TextEncoding Encoding() const { return encoding_; }

  private:
    struct Section {
        QString name;
        QList<QString> lines;  // "key=value" or a text without "="
    };
    void Parse(const QByteArray& utf8);
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);

    QString fileName_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    QList<Section> sections_;
    bool undecodable_ = false;
    bool written_ = false;
};

// The store the settings routines use; the name the editor's code knows it by.
class TIniFile : public TMemIniFile {
  public:
    using TMemIniFile::TMemIniFile;
};

// ReadInteger's rule on a text: optional sign, then "$", "x", "X", "0x", "0X" and hex digits
// (a 32-bit pattern) or decimal digits in range; false for anything else.
bool TryStrToInt(const QString& text, int* value);
