// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/inifile.h"

#include <QChar>

#include <utility>

#include "platform/rtl/fileio.h"
#include "platform/rtl/filenames.h"

namespace {

// `text` without the characters U+0000 to U+0020 at either end.
QString Trim(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

// The code point at `*i`, moving `*i` past it; a lone surrogate stands for itself.
char32_t NextCodePoint(QStringView text, qsizetype* i) {
    const QChar c = text.at(*i);
    ++*i;
    if (c.isHighSurrogate() && *i < text.size() && text.at(*i).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text.at((*i)++));
    }
    return c.unicode();
}

// Names match when their upper-case forms are equal, each character upper-cased on its own
// (so "ß" does not become "SS" and match it).
bool SameName(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (QChar::toUpper(NextCodePoint(a, &i)) != QChar::toUpper(NextCodePoint(b, &j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

// The position of the first key line in `lines` whose key matches `ident`, or -1.
qsizetype FindKeyLine(const QList<QString>& lines, const QString& ident) {
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const qsizetype eq = lines.at(n).indexOf(u'=');
        if (eq >= 0 && SameName(QStringView(lines.at(n)).first(eq), ident)) {
            return n;
        }
    }
    return -1;
}

// The value of the hex digits in `digits` when there is at least one and they fit in 32 bits.
bool ParseHex(QStringView digits, quint32* value) {
    if (digits.isEmpty()) {
        return false;
    }
    quint64 result = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        quint64 digit = 0;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        } else {
            return false;
        }
        result = result * 16 + digit;
        if (result > 0xFFFFFFFFu) {
            return false;
        }
    }
    *value = quint32(result);
    return true;
}

// The value of the decimal digits in `digits` when there is at least one and it is <= `limit`.
bool ParseDecimal(QStringView digits, quint64 limit, quint64* value) {
    if (digits.isEmpty()) {
        return false;
    }
    quint64 result = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') {
            return false;
        }
        result = result * 10 + (u - u'0');
        if (result > limit) {
            return false;
        }
    }
    *value = result;
    return true;
}

}  // namespace

bool TryStrToInt(const QString& text, int* value) {
    QStringView rest(text);
    while (!rest.isEmpty() && rest.front() == u' ') {
        rest = rest.sliced(1);
    }
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    QStringView hexDigits;
    bool hex = true;
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X')) {
        hexDigits = rest.sliced(1);
    } else if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        hexDigits = rest.sliced(2);
    } else {
        hex = false;
    }
    if (hex) {
        quint32 pattern = 0;
        if (!ParseHex(hexDigits, &pattern)) {
            return false;
        }
        // The digits are a two's-complement pattern; "-" negates it with wrap-around.
        *value = int(negative ? 0u - pattern : pattern);
        return true;
    }
    const quint64 limit = negative ? 2147483648u : 2147483647u;
    quint64 magnitude = 0;
    if (!ParseDecimal(rest, limit, &magnitude)) {
        return false;
    }
    *value = int(negative ? 0u - quint32(magnitude) : quint32(magnitude));
    return true;
}

// NOTE: a folder, a dangling link or nothing at the path all give an empty store; only a file
// that is there and cannot be read is a failure.
TMemIniFile::TMemIniFile(QString fileName) : fileName_(std::move(fileName)) {
    if (!FileExists(fileName_)) {
        return;
    }
    const QByteArray bytes = ReadWholeFile(fileName_);
    qsizetype markLength = 0;
    encoding_ = DetectEncoding(bytes, &markLength);
    bool malformed = false;
    const QByteArray utf8 =
        DecodeToUtf8(bytes.sliced(markLength), encoding_, &malformed, LoneSurrogate::Kept);
    undecodable_ = malformed;
    Parse(utf8);
}

TMemIniFile::~TMemIniFile() = default;

// Sections and their lines from the decoded text; comments, blank lines and lines before the
// first header are dropped, blanks around names, keys and values trimmed.
void TMemIniFile::Parse(const QByteArray& utf8) {
    Section* current = nullptr;
    ForEachLine(utf8, [this, &current](QByteArrayView bytes) {
        const QString line = Trim(Utf8ToText(bytes, LoneSurrogate::Kept));
        if (line.isEmpty() || line.startsWith(u';')) {
            return;
        }
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            sections_.append(Section{Trim(QStringView(line).sliced(1, line.size() - 2)), {}});
            current = &sections_.last();
            return;
        }
        if (current == nullptr) {
            return;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            current->lines.append(line);
            return;
        }
        current->lines.append(Trim(QStringView(line).first(eq)) + u'=' +
                              Trim(QStringView(line).sliced(eq + 1)));
    });
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const {
    for (const Section& section : sections_) {
        if (SameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

// The text after the first "=" of the first matching key line of the first matching section.
QString TMemIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& def) const {
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return def;
    }
    const qsizetype n = FindKeyLine(found->lines, ident);
    if (n < 0) {
        return def;
    }
    const QString& line = found->lines.at(n);
    return line.sliced(line.indexOf(u'=') + 1);
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    int value = 0;
    return TryStrToInt(ReadString(section, ident, QString()), &value) ? value : def;
}

// Replaces the first matching key line in its place, or appends one to the section (and the
// section to the store when there is none).
void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    Section* found = FindSection(section);
    if (found == nullptr) {
        sections_.append(Section{section, {}});
        found = &sections_.last();
    }
    QString line = ident + u'=' + value;
    const qsizetype n = FindKeyLine(found->lines, ident);
    if (n >= 0) {
        found->lines[n] = std::move(line);
    } else {
        found->lines.append(std::move(line));
    }
    written_ = true;
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

// The mark of the store's encoding, then each section as its header, its lines and an empty
// line, every line ending in LF. UTF-16 keeps every code unit; UTF-8 writes "?" for an unpaired
// surrogate, which it cannot hold, so that the file stays readable at the next start.
QByteArray TMemIniFile::ToBytes() const {
    QString text;
    for (const Section& section : sections_) {
        text += u'[';
        text += section.name;
        text += u"]\n";
        for (const QString& line : section.lines) {
            text += line;
            text += u'\n';
        }
        text += u'\n';
    }
    return ByteOrderMark(encoding_).toByteArray() + EncodeText(text, encoding_);
}

// NOTE: a file whose text could not be decoded held nothing the store could read; it is kept
// as it is until a value has been written, so that merely starting the editor does not wipe it.
void TMemIniFile::UpdateFile() {
    if (undecodable_ && !written_) {
        return;
    }
    const QByteArray bytes = ToBytes();
    const QByteArrayView all(bytes);
    const qsizetype markLength = ByteOrderMark(encoding_).size();
    WriteWholeFile(fileName_, {all.first(markLength), all.sliced(markLength)});
}
