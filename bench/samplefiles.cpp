// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/samplefiles.h"

#include <QString>
#include <QtEndian>
#include <array>
#include <cstdint>

namespace {

// xorshift64*: small, fast, and the same sequence everywhere.
class Random {
  public:
    // The state is the whole generator, so equal seeds give equal sequences.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // The multiply only scrambles what is returned; the state itself advances by the three
        // shift steps alone.
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // A number in [low, high].
    int Between(int low, int high) { return low + int(Next() % std::uint64_t(high - low + 1)); }

  private:
    std::uint64_t state_;
};

constexpr std::array kWords = {
    "the",   "editor", "loads",   "a",     "large", "file",   "into",   "one",   "buffer", "and",
    "shows", "its",    "first",   "lines", "while", "saving", "writes", "every", "byte",   "back",
    "to",    "disk",   "quickly", "text",  "of",    "memo",   "line",   "break", "window", "plain"};

// Hiragana, katakana and kanji (three UTF-8 bytes each), with Japanese punctuation.
const QList<QByteArray>& JapaneseCharacters() {
    // Built once, on the first call, and shared by every later call.
    static const QList<QByteArray> characters = [] {
        const QString pool = QStringLiteral(
            "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれ"
            "ろわをんがぎぐげござじずぜぞだでどばびぶべぼアイウエオカキクケコサシスセソタチツテト"
            "日本語文字列編集保存読込開閉画面表示行改大小速度記憶領域試験結果計測、。「」");
        QList<QByteArray> list;
        // Every character in the pool is a single QChar, so each entry is one whole character of
        // three UTF-8 bytes.
        for (const QChar c : pool)
            list.append(QString(c).toUtf8());
        return list;
    }();
    return characters;
}

// Makes the mixed lines: each about 60 bytes, three in ten Japanese, now and then a character
// outside the Basic Multilingual Plane (a surrogate pair in UTF-16).
class MixedLines {
  public:
    QByteArray Next() {
        QByteArray line;
        // The target is in bytes. The loops stop once it is reached, so a Japanese line can run up
        // to 2 bytes over and an English line up to one word over.
        const int target = random_.Between(40, 80);
        if (random_.Between(0, 9) < 3) {
            const QList<QByteArray>& characters = JapaneseCharacters();
            while (line.size() < target)
                line += characters[random_.Between(0, int(characters.size()) - 1)];
            // About one Japanese line in forty gets the four-byte character at its end.
            if (random_.Between(0, 39) == 0)
                line += "\xF0\x9F\x98\x80";  // U+1F600
        } else {
            while (line.size() < target) {
                if (!line.isEmpty())
                    line += ' ';
                line += kWords[std::size_t(random_.Between(0, int(kWords.size()) - 1))];
            }
        }
        return line;
    }

  private:
    // Every MixedLines starts from this same seed, so each MixedText call yields the same lines in
    // the same order. The kinds then differ only in encoding and line breaks.
    Random random_{0x66756465};
};

// The UTF-16 code units the UTF-8 `line` takes.
qsizetype Utf16Units(const QByteArray& line) {
    qsizetype units = 0;
    for (const char byte : line) {
        const auto b = static_cast<unsigned char>(byte);
        // Only lead bytes are counted, not 10xxxxxx continuations, and a lead of F0 or above
        // starts a four-byte sequence worth two units. For example, "a" counts 1, a three-byte
        // kana counts 1, and U+1F600 counts 2.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Mixed lines, each followed by `lineBreak`, until the file reaches `targetSize` bytes, where
// each line costs `sizeOf(line)` bytes in the file's own encoding. Returns the LF-joined text.
template <typename SizeOf>
QByteArray MixedText(qsizetype targetSize, SizeOf sizeOf, QByteArray* withBreaks,
                     const QByteArray& lineBreak) {
    MixedLines lines;
    QByteArray text;
    qsizetype fileSize = 0;
    // The loop ends only after a line that reaches the target, so a positive targetSize is always
    // met or slightly passed.
    while (fileSize < targetSize) {
        const QByteArray line = lines.Next();
        text += line + '\n';
        if (withBreaks)
            *withBreaks += line + lineBreak;
        // sizeOf counts the line together with its break, in the file's own encoding.
        fileSize += sizeOf(line);
    }
    return text;
}

// `utf8` as UTF-16 LE after its mark.
QByteArray Utf16LEFile(const QByteArray& utf8) {
    const QString text = QString::fromUtf8(utf8);
    QByteArray bytes("\xFF\xFE");
    // Two bytes for the mark, then two for each UTF-16 code unit.
    bytes.resize(2 + text.size() * 2);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data() + 2);
    return bytes;
}

}  // namespace

QList<SampleKind> AllSampleKinds() {
    // LongLine has a maker below but is not measured.
    return {SampleKind::MixedUtf8, SampleKind::ShortLines, SampleKind::MixedUtf16LE,
            SampleKind::MixedCrLf};
}

SampleFile MakeSample(SampleKind kind, qsizetype targetSize) {
    SampleFile sample;
    switch (kind) {
        case SampleKind::MixedUtf8:
            sample.name = QStringLiteral("mixed-utf8.txt");
            sample.bytes = MixedText(
                targetSize, [](const QByteArray& line) { return line.size() + 1; }, nullptr, {});
            sample.savedText = sample.bytes;
            break;
        case SampleKind::ShortLines:
            sample.name = QStringLiteral("short-lines.txt");
            // This gives 4 * (targetSize / 4) bytes; 50 MiB gives 13,107,200 lines of "abc".
            sample.bytes = QByteArray("abc\n").repeated(targetSize / 4);
            sample.savedText = sample.bytes;
            break;
        case SampleKind::MixedUtf16LE:
            sample.name = QStringLiteral("mixed-utf16le.txt");
            // The size passed is two less than targetSize, to leave room for the FF FE mark. Each
            // line counts two bytes per code unit, plus one unit for its LF.
            sample.savedText = MixedText(
                targetSize - 2, [](const QByteArray& line) { return 2 * (Utf16Units(line) + 1); },
                nullptr, {});
            // savedText stays the LF-joined UTF-8 text, while the file holds its UTF-16 LE form.
            sample.bytes = Utf16LEFile(sample.savedText);
            break;
        case SampleKind::MixedCrLf:
            sample.name = QStringLiteral("mixed-crlf.txt");
            // The file gets the CR LF form through withBreaks, while the text a save writes back
            // keeps LF.
            sample.savedText = MixedText(
                targetSize, [](const QByteArray& line) { return line.size() + 2; }, &sample.bytes,
                QByteArrayLiteral("\r\n"));
            break;
        case SampleKind::LongLine:
            sample.name = QStringLiteral("long-line.txt");
            sample.bytes = MixedText(
                targetSize, [](const QByteArray& line) { return line.size() + 1; }, nullptr, {});
            // Every LF, the last included, becomes a blank, so the file has no break and ends in a
            // space.
            sample.bytes.replace('\n', ' ');
            sample.savedText = sample.bytes;
            break;
    }
    return sample;
}
