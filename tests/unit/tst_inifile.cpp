// SPDX-License-Identifier: GPL-3.0-or-later
// The INI store: reading, lookup, integers, writing, the normalised bytes it writes back, and its
// failures, all through real files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "tests/common/bytes.h"
#include "tests/common/failures.h"
#include "tests/common/files.h"
#include "tests/common/lockholder.h"
#include "tests/common/workingfolder.h"

#include <cerrno>
#include <climits>
#include <memory>

#include "platform/rtl/exception.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/inifile.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The five writes the editor makes when its window closes.
void WriteWindowSettings(TIniFile* ini, int x, int y, int w, int h, const QString& name) {
    // The order of these writes sets the order keys and sections are appended in, which
    // firstRunBytes and writesIntoExistingFile compare byte for byte: X, Y, W, H under Form, then
    // Name under File.
    ini->WriteInteger(u"Form"_s, u"X"_s, x);
    ini->WriteInteger(u"Form"_s, u"Y"_s, y);
    ini->WriteInteger(u"Form"_s, u"W"_s, w);
    ini->WriteInteger(u"Form"_s, u"H"_s, h);
    ini->WriteString(u"File"_s, u"Name"_s, name);
}

}  // namespace

// Qt Test fixture for TIniFile; every row works on editor.ini inside its own temporary folder,
// created fresh by init, and checks both the values read and the exact bytes written.
class TestIniFile : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Runs before each test function and data row; assigning a new QTemporaryDir destroys the
    // previous one and its files, so no row sees another row's file.
    void init();

    void readInteger_data();
    void readInteger();
    void readString_data();
    void readString();
    void normalisedOnWriteBack_data();
    void normalisedOnWriteBack();
    void encodings_data();
    void encodings();
    void loneSurrogatesKept_data();
    void loneSurrogatesKept();
    void loneSurrogateInUtf8File();
    void undecodableKeptUntilWritten_data();
    void undecodableKeptUntilWritten();
    void nothingToRead_data();
    void nothingToRead();
    void firstRunBytes();
    void writesIntoExistingFile_data();
    void writesIntoExistingFile();
    void valuesWrittenAsGiven();
    void createFailure_data();
    void createFailure();
    void lockedFileFailsToOpen();

  private:
    QString Path(const QString& name) const { return dir_->path() + u'/' + name; }
    // Always writes editor.ini, replacing any earlier contents.
    QString PutFile(const QByteArray& bytes) const;
    QByteArray FileBytes() const;

    // Held through a pointer so init can replace the folder for each row.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestIniFile::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// Writes `bytes` as the settings file and gives its path.
QString TestIniFile::PutFile(const QByteArray& bytes) const {
    WriteFileBytes(Path(u"editor.ini"_s), bytes);
    return Path(u"editor.ini"_s);
}

QByteArray TestIniFile::FileBytes() const {
    return ReadFileBytes(Path(u"editor.ini"_s));
}

// Accepted integers: optional spaces, one optional sign, then decimal digits, or a prefix of $, x,
// X, 0x or 0X with hex digits in any case, and nothing after. Decimal must fit in int; hex is read
// as a 32-bit pattern and a sign then negates it with wrap-around.
void TestIniFile::readInteger_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("0x prefix") << u"0x1F"_s << true << 31;
    QTest::newRow("0X prefix") << u"0X1f"_s << true << 31;
    QTest::newRow("dollar, lower case") << u"$1f"_s << true << 31;
    QTest::newRow("x prefix") << u"x1F"_s << true << 31;
    QTest::newRow("X prefix") << u"X1f"_s << true << 31;
    QTest::newRow("negative hex") << u"-$10"_s << true << -16;
    QTest::newRow("plus") << u"+7"_s << true << 7;
    QTest::newRow("leading zeros") << u"007"_s << true << 7;
    QTest::newRow("zero") << u"0"_s << true << 0;
    QTest::newRow("minus zero") << u"-0"_s << true << 0;
    QTest::newRow("smallest") << u"-2147483648"_s << true << INT_MIN;
    QTest::newRow("largest") << u"2147483647"_s << true << INT_MAX;
    QTest::newRow("one above largest") << u"2147483648"_s << false << 0;
    QTest::newRow("one below smallest") << u"-2147483649"_s << false << 0;
    QTest::newRow("far out of range") << u"99999999999999999999999"_s << false << 0;
    // The pattern 0xFFFFFFFF read as a 32-bit two's-complement int is -1.
    QTest::newRow("all ones pattern") << u"$FFFFFFFF"_s << true << -1;
    QTest::newRow("sign bit pattern") << u"$80000000"_s << true << INT_MIN;
    // Negating INT_MIN wraps back to INT_MIN.
    QTest::newRow("negated sign bit") << u"-$80000000"_s << true << INT_MIN;
    // The pattern is -1, and negating it gives 1.
    QTest::newRow("negated all ones") << u"-0xFFFFFFFF"_s << true << 1;
    // The range check is on the value, not the digit count: nine digits holding 1 are accepted.
    QTest::newRow("nine hex digits, fits") << u"$000000001"_s << true << 1;
    QTest::newRow("hex over 32 bits") << u"$100000000"_s << false << 0;
    // F is no decimal digit, and without a prefix the text is read as decimal.
    QTest::newRow("hex without prefix") << u"FFFFFFFF"_s << false << 0;
    QTest::newRow("exponent") << u"1e3"_s << false << 0;
    QTest::newRow("unit after number") << u"12px"_s << false << 0;
    QTest::newRow("blank inside") << u"1 2"_s << false << 0;
    QTest::newRow("decimal point") << u"1.0"_s << false << 0;
    QTest::newRow("lone minus") << u"-"_s << false << 0;
    QTest::newRow("lone plus") << u"+"_s << false << 0;
    QTest::newRow("lone dollar") << u"$"_s << false << 0;
    QTest::newRow("lone 0x") << u"0x"_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("two minus signs") << u"--1"_s << false << 0;
    QTest::newRow("plus then minus") << u"+-1"_s << false << 0;
    QTest::newRow("sign after prefix") << u"$-1"_s << false << 0;
    QTest::newRow("bad hex digit") << u"0x1G"_s << false << 0;
    // Only spaces are skipped before the number; the tab row below is rejected.
    QTest::newRow("leading spaces skipped") << u"  42"_s << true << 42;
    QTest::newRow("spaces before sign") << u" -5"_s << true << -5;
    QTest::newRow("blank after sign") << u"- 5"_s << false << 0;
    QTest::newRow("trailing blank") << u"42 "_s << false << 0;
    QTest::newRow("leading tab") << u"\t5"_s << false << 0;
    // Only ASCII digits count.
    QTest::newRow("full-width digits") << u"１２"_s << false << 0;
}

// Values stored with WriteString are taken as they are, blanks included, by ReadInteger.
void TestIniFile::readInteger() {
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    // Seeded so a parse that sets nothing would show; the value is compared only for valid rows.
    int parsed = 12345;
    QCOMPARE(TryStrToInt(value, &parsed), valid);
    if (valid) {
        QCOMPARE(parsed, expected);
    }
    // Nothing exists at this path yet, so the store starts empty and the write lives only in
    // memory.
    TIniFile ini(Path(u"editor.ini"_s));
    ini.WriteString(u"Form"_s, u"X"_s, value);
    // ReadInteger must agree with TryStrToInt on every row, giving the default for each invalid
    // one.
    QCOMPARE(ini.ReadInteger(u"Form"_s, u"X"_s, 12345), valid ? expected : 12345);
    // Section and key are matched in any case; a different default tells a default from a parsed
    // value.
    QCOMPARE(ini.ReadInteger(u"FORM"_s, u"x"_s, -1), valid ? expected : -1);
}

// Rows fix the read rules: only the first section of a name and the first key of a name count,
// lines before any header and lines starting with ";" are dropped, and a header must be the whole
// trimmed line in brackets.
void TestIniFile::readString_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // "<default>" when the default comes back
    const QString def = u"<default>"_s;
    QTest::newRow("plain") << "[File]\nName=/a/b.txt\n"_ba << u"FILE"_s << u"Name"_s
                           << u"/a/b.txt"_s;
    QTest::newRow("only the first = separates")
        << "[File]\nName=/a/b=c.txt\n"_ba << u"File"_s << u"Name"_s << u"/a/b=c.txt"_s;
    QTest::newRow("blanks at value ends dropped")
        << "[File]\n  Name  =  /a b/c.txt \t\n"_ba << u"File"_s << u"Name"_s << u"/a b/c.txt"_s;
    // An empty value is still a value, so the default does not come back.
    QTest::newRow("empty value is no default")
        << "[File]\nName=\n"_ba << u"File"_s << u"Name"_s << QString();
    QTest::newRow("missing key") << "[File]\nOther=1\n"_ba << u"File"_s << u"Name"_s << def;
    QTest::newRow("missing section") << "[Form]\nName=1\n"_ba << u"File"_s << u"Name"_s << def;
    QTest::newRow("names in any case") << "[file]\nNAME=x\n"_ba << u"FiLe"_s << u"name"_s << u"x"_s;
    QTest::newRow("non-ASCII names in any case")
        << "[\xC3\x84rger]\n\xC3\xA9t\xC3\xA9=1\n"_ba << u"äRGER"_s << u"ÉTÉ"_s << u"1"_s;
    // Case matching goes character by character, so ß, whose upper case is the two letters SS,
    // does not match "SS".
    QTest::newRow("no multi-character upper case")
        << "[File]\nSS=1\n"_ba << u"File"_s << u"ß"_s << def;
    QTest::newRow("blanks around header name")
        << "[  File \t]\nName=x\n"_ba << u"File"_s << u"Name"_s << u"x"_s;
    // Lookup stops at the first [File], so the second one is never searched.
    QTest::newRow("later section of the same name unseen")
        << "[File]\nA=1\n[File]\nName=second\n"_ba << u"File"_s << u"Name"_s << def;
    QTest::newRow("first of duplicate keys")
        << "[File]\nName=first\nNAME=second\n"_ba << u"File"_s << u"Name"_s << u"first"_s;
    QTest::newRow("line before any header dropped")
        << "Name=x\n[File]\n"_ba << u"File"_s << u"Name"_s << def;
    QTest::newRow("comment") << "[File]\n;Name=x\n"_ba << u"File"_s << u"Name"_s << def;
    // The mark is skipped only at the start of the file; elsewhere U+FEFF is an ordinary
    // character, here the first one of the key.
    QTest::newRow("U+FEFF starting a line is part of the key")
        << "[File]\n"_ba + kUtf8Bom + "Name=x\n"_ba << u"File"_s << u"Name"_s << def;
    // The U+FEFF before the bracket keeps the line from being a header, so Name=x stays under
    // [Form].
    QTest::newRow("U+FEFF starting a line is no header")
        << "[Form]\n"_ba + kUtf8Bom + "[File]\nName=x\n"_ba << u"File"_s << u"Name"_s << def;
    QTest::newRow("indented comment") << "[File]\n  ; Name=x\n"_ba << u"File"_s << u"Name"_s << def;
    // "#" starts no comment, so the key is "#Name" with the blanks before "=" trimmed.
    QTest::newRow("hash line is a key line")
        << "[File]\n#Name = x\n"_ba << u"File"_s << u"#Name"_s << u"x"_s;
    QTest::newRow("hash line is no comment")
        << "[File]\n#Name=x\nName=y\n"_ba << u"File"_s << u"Name"_s << u"y"_s;
    QTest::newRow("line without = is no key")
        << "[File]\nName\n"_ba << u"File"_s << u"Name"_s << def;
    // The note makes the line no header and, with no "=", no key either, so Name=x still belongs
    // to [File].
    QTest::newRow("header with a note is an ordinary line")
        << "[File]\n[Form] ; note\nName=x\n"_ba << u"File"_s << u"Name"_s << u"x"_s;
    QTest::newRow("CR LF") << "[File]\r\nName=x\r\n"_ba << u"File"_s << u"Name"_s << u"x"_s;
    QTest::newRow("CR") << "[File]\rName=x\r"_ba << u"File"_s << u"Name"_s << u"x"_s;
    // Everything after the NUL is ignored, so the Name line is never reached.
    QTest::newRow("NUL ends the text")
        << "[File]\nA=1\0\nName=x\n"_ba << u"File"_s << u"Name"_s << def;
    // The same cut leaves "x" as the value.
    QTest::newRow("NUL ends the line")
        << "[File]\nName=x\0y\n"_ba << u"File"_s << u"Name"_s << u"x"_s;
    QTest::newRow("non-ASCII value")
        << "[File]\nName=/home/\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6/\xF0\xA0\xAE\xB7.txt\n"_ba
        << u"File"_s << u"Name"_s << u"/home/ユーザ/𠮷.txt"_s;
    QTest::newRow("mark skipped") << kUtf8Bom + "[File]\nName=x\n"_ba << u"File"_s << u"Name"_s
                                  << u"x"_s;
    // Trimming removes spaces and control characters but keeps U+00A0.
    QTest::newRow("no-break space kept")
        << "[File]\nName=x\xC2\xA0\n"_ba << u"File"_s << u"Name"_s << u"x\u00A0"_s;
}

void TestIniFile::readString() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Reading needs only a const store.
    const TIniFile ini(PutFile(file));
    QCOMPARE(ini.ReadString(section, key, u"<default>"_s), expected);
}

// Rows fix the normalised form: the UTF-8 mark, headers as [name] trimmed, key lines as key=value
// with blanks around both parts trimmed, other lines in a section kept, comments, blank lines and
// lines before the first header dropped, LF breaks, and one empty line after each section.
void TestIniFile::normalisedOnWriteBack_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");  // after the mark
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("only the mark") << kUtf8Bom << QByteArray();
    QTest::newRow("comments, blank lines, CR LF, blanks")
        << "; top\r\nstray=1\r\n\r\n[ Form ]\r\n  X = 10 \r\n;c\r\n\r\n Y=20\r\n"
           "[File]\r\nName = /a/b.txt\r\n"_ba
        << "[Form]\nX=10\nY=20\n\n[File]\nName=/a/b.txt\n\n"_ba;
    QTest::newRow("hash lines") << "#top=1\n[Form]\n# note\n#k = v\n"_ba
                                << "[Form]\n# note\n#k=v\n\n"_ba;
    // "[Form] ; note" is no header and comes before any header, so it and X=1 are dropped; after
    // [File] the same line is kept as an ordinary line.
    QTest::newRow("header with a note") << "[Form] ; note\nX=1\n[File]\n[Form] ; note\n"_ba
                                        << "[File]\n[Form] ; note\n\n"_ba;
    QTest::newRow("duplicates kept") << "[Form]\nX=1\nx=2\n[form]\nX=3\n"_ba
                                     << "[Form]\nX=1\nx=2\n\n[form]\nX=3\n\n"_ba;
    QTest::newRow("no break at the end") << "[Form]\nX=1"_ba
                                         << "[Form]\nX=1\n\n"_ba;
    QTest::newRow("NUL ends the text") << "[Form]\nX=1\0junk\nY=2\n"_ba
                                       << "[Form]\nX=1\n\n"_ba;
    QTest::newRow("empty section") << "[Empty]\n[Form]\n"_ba
                                   << "[Empty]\n\n[Form]\n\n"_ba;
    QTest::newRow("control characters trimmed") << "\t[Form]\x01\n\x1FX\t=\t1\x0B\n"_ba
                                                << "[Form]\nX=1\n\n"_ba;
    QTest::newRow("no-break space kept") << "[Form]\nX=1\xC2\xA0\n"_ba
                                         << "[Form]\nX=1\xC2\xA0\n\n"_ba;
    // Each lone CR is a break, the empty line between is dropped, and a final break is added.
    QTest::newRow("lone CR breaks") << "[Form]\rX=1\r\rY=2"_ba
                                    << "[Form]\nX=1\nY=2\n\n"_ba;
    // "[[a]]" keeps its inner brackets as the name, and "[ ]" trims to an empty name.
    QTest::newRow("brackets inside header") << "[[a]]\n[ ]\n"_ba
                                            << "[[a]]\n\n[]\n\n"_ba;
    // A lone "[" is an ordinary line; "X =" keeps an empty value and "= v" an empty key.
    QTest::newRow("odd lines") << "[Form]\n[\nX =\n= v\n"_ba
                               << "[Form]\n[\nX=\n=v\n\n"_ba;
}

void TestIniFile::normalisedOnWriteBack() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    TIniFile ini(PutFile(file));
    // ToBytes gives what UpdateFile then writes to the file.
    QCOMPARE(ini.ToBytes(), kUtf8Bom + written);
    ini.UpdateFile();
    QCOMPARE(FileBytes(), kUtf8Bom + written);
}

// Utf16Bytes takes true for big-endian; each written form adds Y=-7 under Form after X, in the
// encoding the file was read in.
void TestIniFile::encodings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QByteArray>("written");
    const QString text = u"; note\r\n[Form]\r\nX = 5\r\n[File]\r\nName=/home/ユーザ/𠮷.txt\r\n"_s;
    const QString normalised = u"[Form]\nX=5\nY=-7\n\n[File]\nName=/home/ユーザ/𠮷.txt\n\n"_s;
    QTest::newRow("UTF-16 LE") << kUtf16LeBom + Utf16Bytes(text, false)
                               << int(TextEncoding::Utf16LE)
                               << kUtf16LeBom + Utf16Bytes(normalised, false);
    QTest::newRow("UTF-16 BE") << kUtf16BeBom + Utf16Bytes(text, true) << int(TextEncoding::Utf16BE)
                               << kUtf16BeBom + Utf16Bytes(normalised, true);
    QTest::newRow("UTF-8 with mark")
        << kUtf8Bom + text.toUtf8() << int(TextEncoding::Utf8) << kUtf8Bom + normalised.toUtf8();
    // A file without a mark is read as UTF-8 and gets the UTF-8 mark when written.
    QTest::newRow("UTF-8 without mark")
        << text.toUtf8() << int(TextEncoding::Utf8) << kUtf8Bom + normalised.toUtf8();
    // A file of the UTF-16 LE mark alone is an empty store that stays UTF-16 LE, so the new
    // section is written in that encoding.
    QTest::newRow("UTF-16 LE mark only") << kUtf16LeBom << int(TextEncoding::Utf16LE)
                                         << kUtf16LeBom + Utf16Bytes(u"[Form]\nY=-7\n\n"_s, false);
}

// A file comes back in the encoding it was read in, its mark first.
void TestIniFile::encodings() {
    QFETCH(QByteArray, file);
    QFETCH(int, encoding);
    QFETCH(QByteArray, written);
    TIniFile ini(PutFile(file));
    QCOMPARE(int(ini.Encoding()), encoding);
    // Skips the row holding only the two mark bytes, which has nothing to read.
    if (file.size() > 2) {
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"X"_s, 0), 5);
        QCOMPARE(ini.ReadString(u"FILE"_s, u"Name"_s, {}), u"/home/ユーザ/𠮷.txt"_s);
    }
    ini.WriteInteger(u"Form"_s, u"Y"_s, -7);
    ini.UpdateFile();
    QCOMPARE(FileBytes(), written);
}

void TestIniFile::loneSurrogatesKept_data() {
    QTest::addColumn<QString>("text");     // the file's text, UTF-16 code units
    QTest::addColumn<QString>("section");  // where the value is looked up
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Left empty in a row when the text is already normalised and must come back unchanged.
    QTest::addColumn<QString>("written");  // the normalised text written back
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    const QString pair = u"😀"_s;
    struct Row {
        const char* name;
        QString text, section, key, value, written;
    };
    const Row rows[] = {
        {"high in a value",
         u"[File]\nName=a"_s + high + u"b\n\n"_s,
         u"FILE"_s,
         u"name"_s,
         u"a"_s + high + u"b"_s,
         {}},
        {"low in a value", u"[File]\nName="_s + low + u"\n\n"_s, u"File"_s, u"Name"_s, low, {}},
        {"pair in the wrong order",
         u"[File]\nName="_s + low + high + u"\n\n"_s,
         u"File"_s,
         u"Name"_s,
         low + high,
         {}},
        {"high before a pair",
         u"[File]\nName="_s + high + pair + u"\n\n"_s,
         u"File"_s,
         u"Name"_s,
         high + pair,
         {}},
        {"before U+FEFF",
         u"[File]\nName="_s + low + QChar(0xFEFF) + u"x\n\n"_s,
         u"File"_s,
         u"Name"_s,
         low + QChar(0xFEFF) + u"x"_s,
         {}},
        {"in a section name and a key",
         u"["_s + low + u"]\n"_s + high + u"=7\n\n"_s,
         low,
         high,
         u"7"_s,
         {}},
        {"high at the end of the file, not normalised",
         u"; note\r\n[File]\r\n Name = x"_s + QChar(0xDBFF), u"File"_s, u"Name"_s,
         u"x"_s + QChar(0xDBFF), u"[File]\nName=x"_s + QChar(0xDBFF) + u"\n\n"_s},
    };
    // Every row becomes an LE and a BE row, with the byte order last in the tag, where the test
    // reads it.
    for (const Row& row : rows) {
        const QString written = row.written.isEmpty() ? row.text : row.written;
        for (const char* order : {"LE", "BE"}) {
            QTest::addRow("%s, UTF-16 %s", row.name, order)
                << row.text << row.section << row.key << row.value << written;
        }
    }
}

// The settings store keeps text: an unpaired surrogate of a UTF-16 file is read as that code unit
// and written back as the same two bytes.
void TestIniFile::loneSurrogatesKept() {
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, written);
    // The byte order comes from the tag's last letters, so the tag format in addRow must keep "LE"
    // or "BE" at the end.
    const bool littleEndian = QByteArray(QTest::currentDataTag()).endsWith("LE");
    const QByteArray mark = littleEndian ? kUtf16LeBom : kUtf16BeBom;
    TIniFile ini(PutFile(mark + Utf16Bytes(text, !littleEndian)));
    QCOMPARE(ini.ReadString(section, key, {}), value);
    ini.UpdateFile();
    QCOMPARE(FileBytes(), mark + Utf16Bytes(written, !littleEndian));
    // A fresh store over the written file must give the same value, so no code unit was changed on
    // the way out.
    const TIniFile again(Path(u"editor.ini"_s));
    QCOMPARE(again.ReadString(section, key, {}), value);
}

// UTF-8 cannot hold an unpaired surrogate: a UTF-8 file gets "?" for it and stays readable.
void TestIniFile::loneSurrogateInUtf8File() {
    const QString name = u"/tmp/a"_s + QChar(0xD800) + u"b.txt"_s;
    TIniFile ini(PutFile("[Form]\nX=5\n"_ba));
    ini.WriteString(u"File"_s, u"Name"_s, name);
    // In memory the surrogate is kept as given; it is replaced only when the text is encoded.
    QCOMPARE(ini.ReadString(u"File"_s, u"Name"_s, {}), name);
    ini.UpdateFile();
    // The surrogate becomes one "?" byte, and [File] follows the existing [Form].
    QCOMPARE(FileBytes(), kUtf8Bom + "[Form]\nX=5\n\n[File]\nName=/tmp/a?b.txt\n\n"_ba);
    const TIniFile again(Path(u"editor.ini"_s));
    QCOMPARE(again.ReadInteger(u"Form"_s, u"X"_s, 0), 5);
    QCOMPARE(again.ReadString(u"File"_s, u"Name"_s, {}), u"/tmp/a?b.txt"_s);
}

// Each row holds bytes that are not valid UTF-8; in the last one they come after a NUL, where no
// text is read.
void TestIniFile::undecodableKeptUntilWritten_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("stray byte") << "[Form]\nX=5\n\xFF\n"_ba;
    QTest::newRow("cut off at the end") << "[Form]\nX=5\n\xE3\x81"_ba;
    QTest::newRow("overlong") << "[Form]\nX=5\n\xC0\xAF\n"_ba;
    QTest::newRow("encoded surrogate") << "[Form]\nX=5\n\xED\xA0\x80\n"_ba;
    QTest::newRow("after the mark") << kUtf8Bom + "[Form]\nX=5\n\x80\n"_ba;
    QTest::newRow("beyond a NUL") << "[Form]\nX=5\n\0\xFF"_ba;
}

// Nothing of such a file is read, and starting up must not wipe it; writing a value does.
void TestIniFile::undecodableKeptUntilWritten() {
    QFETCH(QByteArray, file);
    {
        TIniFile ini(PutFile(file));
        // X=5 is present but the default comes back, so nothing of the file is used.
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"X"_s, 0), 0);
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"W"_s, 320), 320);
        QCOMPARE(ini.ReadString(u"FILE"_s, u"Name"_s, {}), QString());
        ini.UpdateFile();
        // UpdateFile with no writes leaves the undecodable file byte for byte as it was.
        QCOMPARE(FileBytes(), file);
    }
    TIniFile ini(Path(u"editor.ini"_s));
    // After a write the new store replaces the whole file, and the old X=5 line is gone.
    ini.WriteInteger(u"Form"_s, u"X"_s, 7);
    ini.UpdateFile();
    QCOMPARE(FileBytes(), kUtf8Bom + "[Form]\nX=7\n\n"_ba);
}

void TestIniFile::nothingToRead_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << u"editor.ini"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("link to folder") << u"link-to-folder"_s;
    QTest::newRow("dangling link") << u"dangling"_s;
    QTest::newRow("path through a file") << u"file/editor.ini"_s;
}

// Nothing there, or only a folder: an empty UTF-8 store, and no failure.
void TestIniFile::nothingToRead() {
    QFETCH(QString, name);
    // Made inside the test because init gives each row an empty folder.
    QVERIFY(QDir(dir_->path()).mkdir(u"folder"_s));
    QVERIFY(QFile::link(Path(u"folder"_s), Path(u"link-to-folder"_s)));
    QVERIFY(QFile::link(Path(u"nowhere"_s), Path(u"dangling"_s)));
    WriteFileBytes(Path(u"file"_s), {});
    const TIniFile ini(Path(name));
    // With nothing read the store falls back to UTF-8.
    QCOMPARE(ini.Encoding(), TextEncoding::Utf8);
    QCOMPARE(ini.ToBytes(), kUtf8Bom);
    QCOMPARE(ini.ReadInteger(u"Form"_s, u"H"_s, 240), 240);

    // Braces, because parentheses around QString() would declare a function instead of an object.
    const TIniFile unnamed{QString()};
    QCOMPARE(unnamed.ToBytes(), kUtf8Bom);
}

// First start writes the mark alone; the first close writes the five values in their order.
void TestIniFile::firstRunBytes() {
    const QString path = Path(u"editor.ini"_s);
    {
        TIniFile ini(path);
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"X"_s, 0), 0);
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"W"_s, 320), 320);
        QCOMPARE(ini.ReadString(u"FILE"_s, u"Name"_s, {}), QString());
        // No values were written, yet the missing file is created holding the mark alone.
        ini.UpdateFile();
    }
    QCOMPARE(FileBytes(), kUtf8Bom);
    {
        TIniFile ini(path);
        // A negative left edge is written with its sign.
        WriteWindowSettings(&ini, -8, 30, 640, 480, u"/home/u/メモ.txt"_s);
        ini.UpdateFile();
    }
    const QByteArray expected = kUtf8Bom +
                                "[Form]\nX=-8\nY=30\nW=640\nH=480\n\n[File]\nName=/home/u/"
                                "\xE3\x83\xA1\xE3\x83\xA2.txt\n\n"_ba;
    QCOMPARE(FileBytes(), expected);
    QVERIFY(FileBytes().startsWith(kUtf8Bom + "\x5B\x46\x6F\x72\x6D\x5D\x0A"_ba));
    {
        TIniFile ini(path);
        // An empty name is still written, as "Name=".
        WriteWindowSettings(&ini, 0, 0, 320, 240, QString());
        ini.UpdateFile();
    }
    // The second close replaces the values in place and keeps the layout of the first.
    QCOMPARE(FileBytes(), kUtf8Bom + "[Form]\nX=0\nY=0\nW=320\nH=240\n\n[File]\nName=\n\n"_ba);
}

// A write replaces the value of the first matching key in the first matching section and spells
// the key as given, while the header keeps its spelling; missing keys go after that section's last
// line, and missing sections go at the end of the file in the order of first write.
void TestIniFile::writesIntoExistingFile_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");  // after the mark, once 1, 2, 3, 4, "n" are written
    const QByteArray form = "[Form]\nX=1\nY=2\nW=3\nH=4\n\n"_ba;
    QTest::newRow("Form missing") << "[File]\nName=old\n"_ba
                                  << "[File]\nName=n\n\n"_ba + form;
    QTest::newRow("both missing, Form first")
        << "[Other]\nk = v\n"_ba
        << "[Other]\nk=v\n\n"_ba + form + "[File]\nName=n\n\n"_ba;
    // x=9 is replaced where it stands as X=1, after "note"; Y and W, never present, follow in
    // write order.
    QTest::newRow("missing keys appended in order")
        << "[Form]\nH=9\nnote\nx=9\n[File]\nextra=1\n"_ba
        << "[Form]\nH=4\nnote\nX=1\nY=2\nW=3\n\n[File]\nextra=1\nName=n\n\n"_ba;
    // w and x keep their places and are respelled; Y and H are appended in the order they were
    // written.
    QTest::newRow("lower-case header kept, key replaced in place")
        << "[form]\nw=0\nx=10\n"_ba
        << "[form]\nW=3\nX=1\nY=2\nH=4\n\n[File]\nName=n\n\n"_ba;
    QTest::newRow("second section of a name untouched")
        << "[Form]\nX=9\n[Form]\nX=8\nY=8\n"_ba
        << form + "[Form]\nX=8\nY=8\n\n[File]\nName=n\n\n"_ba;
    // Only the first X changes; X=8 stays, and the missing keys come after it.
    QTest::newRow("second key of a name untouched")
        << "[Form]\nX=9\nX=8\n"_ba
        << "[Form]\nX=1\nX=8\nY=2\nW=3\nH=4\n\n[File]\nName=n\n\n"_ba;
    QTest::newRow("upper-case section found") << "[FILE]\nNAME=old\n"_ba
                                              << "[FILE]\nName=n\n\n"_ba + form;
}

void TestIniFile::writesIntoExistingFile() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    TIniFile ini(PutFile(file));
    WriteWindowSettings(&ini, 1, 2, 3, 4, u"n"_s);
    ini.UpdateFile();
    QCOMPARE(FileBytes(), kUtf8Bom + written);
}

// Values go out untouched and come back trimmed; a negative left edge survives the round trip.
void TestIniFile::valuesWrittenAsGiven() {
    {
        TIniFile ini(PutFile("[form]\nx=10\n"_ba));
        QCOMPARE(ini.ReadInteger(u"Form"_s, u"X"_s, 0), 10);
        // Replaces x=10, written back as X with the decimal form of INT_MIN.
        ini.WriteInteger(u"Form"_s, u"X"_s, INT_MIN);
        ini.WriteString(u"File"_s, u"Name"_s, u" /a b/c=d.txt\t"_s);
        // Before writing, the store returns the value untrimmed, blanks and "=" included.
        QCOMPARE(ini.ReadString(u"File"_s, u"Name"_s, {}), u" /a b/c=d.txt\t"_s);
        ini.UpdateFile();
    }
    QCOMPARE(FileBytes(),
             kUtf8Bom + "[form]\nX=-2147483648\n\n[File]\nName= /a b/c=d.txt\t\n\n"_ba);
    const TIniFile ini(Path(u"editor.ini"_s));
    QCOMPARE(ini.ReadInteger(u"Form"_s, u"X"_s, 0), INT_MIN);
    // Read back from the file, the leading space and trailing tab are trimmed; the "=" in the
    // value stays because only the first one separates.
    QCOMPARE(ini.ReadString(u"FILE"_s, u"Name"_s, {}), u"/a b/c=d.txt"_s);
}

void TestIniFile::createFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<int>("error");
    // A folder where the file must go gives EISDIR; a path through a regular file gives ENOTDIR.
    QTest::newRow("folder at the path") << u"editor.ini"_s << false << EISDIR;
    QTest::newRow("folder at a relative path") << u"editor.ini"_s << true << EISDIR;
    QTest::newRow("path through a file") << u"file/editor.ini"_s << false << ENOTDIR;
}

// The store can be made (there is nothing to read), but writing it back fails, naming the full
// path and the system's reason.
void TestIniFile::createFailure() {
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(int, error);
    // The folder at editor.ini makes the file impossible to create.
    QVERIFY(QDir(dir_->path()).mkdir(u"editor.ini"_s));
    WriteFileBytes(Path(u"file"_s), {});

    const WorkingFolderScope cwd(dir_->path());
    QVERIFY(cwd.Entered());
    // The message must name the full path, so for the relative row it is built from the folder
    // entered above.
    const QString fullPath = relative ? QDir::currentPath() + u'/' + name : Path(name);
    // The lambda's failure is caught and its class name and message are compared below.
    const Failure failure = Run([&] {
        // Constructing succeeds since there is nothing to read; only UpdateFile fails.
        TIniFile ini(relative ? name : Path(name));
        ini.WriteInteger(u"Form"_s, u"X"_s, 1);
        ini.UpdateFile();
    });
    QCOMPARE(failure.className, "EFCreateError"_ba);
    QCOMPARE(failure.message, CreateMessage(fullPath, error));
    // The folder is still there, so the failed write replaced nothing.
    QVERIFY(QFileInfo(Path(u"editor.ini"_s)).isDir());
}

// A write lock held elsewhere refuses the shared lock the read needs.
void TestIniFile::lockedFileFailsToOpen() {
    const QString path = PutFile("[Form]\nX=5\n"_ba);
    LockHolder holder(path);
    QVERIFY(holder.Locked());
    const Failure failure = Run([&] { const TIniFile ini(path); });
    const QString& message = failure.message;
    QCOMPARE(failure.className, "EFOpenError"_ba);
    // A refused lock may report either EAGAIN or EACCES, so both messages are accepted.
    const QStringList expected = {OpenMessage(path, EAGAIN), OpenMessage(path, EACCES)};
    QVERIFY2(expected.contains(message), qPrintable(message));
    // The fixed text and the path are checked apart from the system reason, which must be followed
    // by a trailing space.
    QVERIFY(message.startsWith(u"ファイル "_s + path + u" は開けません。 "_s));
    QVERIFY(message.endsWith(u' '));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
