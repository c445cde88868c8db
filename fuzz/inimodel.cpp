// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/inimodel.h"

#include "fuzz/codecmodel.h"

namespace {

// Any code unit up to 0x20 counts, so tab, CR, LF and NUL are blank as well as space.
bool Blank(QChar c) {
    return c.unicode() <= 0x20;
}

// The decoded text split at CR LF, CR and LF, a break at the very end making no further line.
QStringList Lines(QString text) {
    // A NUL ends the text; everything from it on is dropped before the split.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
    }
    // CR LF is folded first so that it makes one break, not two; then each lone CR becomes LF.
    // E.g. "a\r\n\rb" becomes "a\n\nb", the lines "a", "" and "b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // Only one final break goes, so "a\n\n" still gives "a" and "".
    if (text.endsWith(u'\n')) {
        text.chop(1);
    }
    // An empty text gives no lines at all, where split would give one empty line.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// The first match wins, so a later section of the same name is never found; the pointer points
// into ini.sections.
const ModelIniSection* Section(const ModelIni& ini, QStringView name) {
    for (const ModelIniSection& section : ini.sections) {
        if (ModelSameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

// The index of the first line whose text before its first "=" matches `key`, or -1.
qsizetype KeyLine(const QStringList& lines, QStringView key) {
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // The key is the text before the first "=" only, compared untrimmed; a line without "="
        // never matches.
        const qsizetype eq = lines[n].indexOf(u'=');
        if (eq >= 0 && ModelSameName(QStringView(lines[n]).left(eq), key)) {
            return n;
        }
    }
    return -1;
}

// The characters of `text`: a well-formed pair is one, an unpaired surrogate stands for itself
// (QStringView::toUcs4 would make every one of them U+FFFD, and so all of them alike).
QList<char32_t> CodePoints(QStringView text) {
    QList<char32_t> points;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A high surrogate joins only a low one right after it; otherwise each unit stands alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            points.append(c.unicode());
        }
    }
    return points;
}

}  // namespace

QString ModelTrim(QString text) {
    // Trailing blanks go first, then leading ones; a text of blanks only ends up empty.
    while (!text.isEmpty() && Blank(text.back())) {
        text.chop(1);
    }
    qsizetype first = 0;
    while (first < text.size() && Blank(text.at(first))) {
        ++first;
    }
    return text.mid(first);
}

ModelIni ModelIniParse(QByteArrayView fileBytes) {
    ModelIni ini;
    // The mark length is 0 when the bytes start with no mark.
    const qsizetype mark = ModelMark(fileBytes, &ini.utf16, &ini.bigEndian);
    const QByteArrayView body = fileBytes.sliced(mark);
    QString text;
    // A UTF-16 body keeps its unpaired surrogates; UTF-8 that is not well-formed leaves the text
    // empty, so the store has no sections.
    if (ini.utf16) {
        text = ModelUtf16Units(body, ini.bigEndian);
    } else if (ModelWellFormedUtf8(body)) {
        text = ModelUtf8ToUtf16(body);
    } else {
        ini.undecodable = true;
    }
    // Stays null until the first header, so lines before it are dropped.
    ModelIniSection* current = nullptr;
    for (const QString& raw : Lines(text)) {
        const QString line = ModelTrim(raw);
        if (line.isEmpty() || line.startsWith(u';')) {
            continue;
        }
        // A header needs at least "[]", and its name is trimmed, e.g. "[ Form ]" names "Form"; a
        // repeated header makes a second section.
        if (line.size() >= 2 && line.startsWith(u'[') && line.endsWith(u']')) {
            ini.sections.append({ModelTrim(line.mid(1, line.size() - 2)), {}});
            // Taken right after each append, so a reallocation of sections never leaves it
            // pointing at stale storage.
            current = &ini.sections.back();
        } else if (current != nullptr) {
            const qsizetype eq = line.indexOf(u'=');
            // A line without "=" is kept whole; otherwise both sides are trimmed around the first
            // "=".
            current->lines.append(
                eq < 0 ? line : ModelTrim(line.left(eq)) + u'=' + ModelTrim(line.mid(eq + 1)));
        }
    }
    return ini;
}

bool ModelSameName(QStringView a, QStringView b) {
    const QList<char32_t> left = CodePoints(a);
    const QList<char32_t> right = CodePoints(b);
    // Lengths are counted in characters, so a pair and an unpaired surrogate each count as one.
    if (left.size() != right.size()) {
        return false;
    }
    for (qsizetype i = 0; i < left.size(); ++i) {
        // Each code point is upper-cased on its own, so a name can never grow, as it would if one
        // character became two.
        if (QChar::toUpper(left[i]) != QChar::toUpper(right[i])) {
            return false;
        }
    }
    return true;
}

std::optional<QString> ModelIniRead(const ModelIni& ini, QStringView section, QStringView key) {
    const ModelIniSection* found = Section(ini, section);
    if (found == nullptr) {
        return std::nullopt;
    }
    const qsizetype n = KeyLine(found->lines, key);
    if (n < 0) {
        return std::nullopt;
    }
    // KeyLine matched only a line with "=", so the value is everything after the first one,
    // untrimmed.
    return found->lines[n].mid(found->lines[n].indexOf(u'=') + 1);
}

void ModelIniWrite(ModelIni* ini, const QString& section, const QString& key,
                   const QString& value) {
    // Removing the const is sound here, since `ini` itself may be changed.
    auto* found = const_cast<ModelIniSection*>(Section(*ini, section));
    if (found == nullptr) {
        ini->sections.append({section, {}});
        found = &ini->sections.back();
    }
    // Key and value are written as given, untrimmed.
    const QString line = key + u'=' + value;
    const qsizetype n = KeyLine(found->lines, key);
    if (n >= 0) {
        found->lines[n] = line;
    } else {
        found->lines.append(line);
    }
}

QByteArray ModelIniBytes(const ModelIni& ini) {
    QString text;
    for (const ModelIniSection& section : ini.sections) {
        // Each section gives its header, its lines and a closing empty line, all ending in LF.
        text += u'[' + section.name + QStringLiteral("]\n");
        for (const QString& line : section.lines) {
            text += line + u'\n';
        }
        text += u'\n';
    }
    if (!ini.utf16) {
        // UTF-8 is always written with its mark, whatever the file had.
        return QByteArray("\xEF\xBB\xBF") + ModelReplaceLoneSurrogates(text).toUtf8();
    }
    // UTF-16 writes the mark for its byte order and then every unit as it is, unpaired surrogates
    // too.
    QByteArray bytes = ini.bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const auto high = static_cast<char>(c.unicode() >> 8);
        const auto low = static_cast<char>(c.unicode() & 0xFF);
        bytes += ini.bigEndian ? high : low;
        bytes += ini.bigEndian ? low : high;
    }
    return bytes;
}
