// SPDX-License-Identifier: GPL-3.0-or-later
#include <QRandomGenerator>
#include <QTest>

#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/rtl/encoding.h"
#include "platform/rtl/textcodec.h"
#include "tests/common/bytes.h"

namespace {

// Checks the codec that turns a file's bytes into the UTF-8 text shown in the text area, and turns
// that text back into bytes for a save. It covers mark detection, strict UTF-8 checking, UTF-16
// decoding with lone surrogates, line splitting and encoding. Most tests are QtTest data pairs:
// each _data slot adds named rows of hex bytes through a small row lambda, and the slot of the
// same name reads them back with QFETCH. LinesByRule repeats the reading one step at a time, so
// that the combined TextFromFileBytes can be compared with it on fixed rows and on seeded random
// input. One exhaustive test compares IsWellFormedUtf8 with Qt's own encoder over every short byte
// sequence.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// The lines the text area gets from a file's bytes, by the reading steps one at a time:
// the mark, the strict decode, the trailing-LF rule, the split. Nothing for bytes that are not
// well-formed UTF-8 after the mark, or a text that holds U+0000.
std::optional<QByteArrayList> LinesByRule(const QByteArray& fileBytes) {
    // DetectEncoding writes the mark length here, and the detectEncoding rows show it is 0 when no
    // mark is found, so sliced below then keeps every byte.
    qsizetype markLength = -1;
    const TextEncoding encoding = DetectEncoding(fileBytes, &markLength);
    // Starts true, the opposite of success, so the decode counts only if DecodeToUtf8 itself
    // clears the flag.
    bool malformed = true;
    QByteArray text = DecodeToUtf8(fileBytes.sliced(markLength), encoding, &malformed);
    // Only a UTF-8 decode sets the flag; UTF-16 lone surrogates become '?' instead. A NUL rejects
    // the file in any encoding, e.g. 61 00 62 0A gives no lines.
    if (malformed || text.contains('\0')) {
        return std::nullopt;
    }
    // ForEachLine drops a final break, so one more LF keeps the empty last line: "a\n" becomes
    // "a\n\n" and splits to {"a", ""}. A lone "\n" is left out, because it would become {"", ""}
    // where the file shows {""}. A final CR gets no extra line, so "a\r" stays {"a"}.
    if (text.endsWith('\n') && text != "\n") {
        text += '\n';
    }
    QByteArrayList lines;
    // The views point into text, so each line is copied out before text goes away.
    ForEachLine(text, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

}  // namespace

// QtTest runs the private slots in the order they are declared, and runs each _data slot before
// the slot of the same name.
class TestTextCodec : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void filesThatGiveNoText_data();
    void filesThatGiveNoText();
    void textAgreesWithLineRules();
    void textLeavesCallersBytesAlone();
    void detectEncoding_data();
    void detectEncoding();
    void lineSplit_data();
    void lineSplit();
    void wellFormedUtf8_data();
    void wellFormedUtf8();
    void wellFormedMatchesEncoderExhaustively();
    void decodeUtf8IsStrict_data();
    void decodeUtf8IsStrict();
    void decodeUtf16_data();
    void decodeUtf16();
    void encodeText_data();
    void encodeText();
    void utf8EncodingObject();
};

// File bytes read -> lines in the text area -> file bytes written. The first group covers each
// line-break form and both UTF-16 byte orders; the second adds marks alone and surrogates.
void TestTextCodec::roundTrip_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("written");
    // QByteArray::fromHex skips characters that are not hex digits, so the spaces in these strings
    // only make them easier to read.
    auto row = [](const char* name, const char* read, QByteArrayList lines, const char* written) {
        QTest::newRow(name) << Hex(read) << lines << Hex(written);
    };
    // A save always writes the UTF-8 mark, even for a file that had no mark or no bytes at all.
    row("empty file", "", {}, "EF BB BF");
    row("UTF-8 mark only", "EF BB BF", {}, "EF BB BF");
    row("a", "61", {"a"}, "EF BB BF 61");
    row("a LF", "61 0A", {"a", ""}, "EF BB BF 61 0A");
    // CR LF is read as one break and written back as LF.
    row("mark a CR LF", "EF BB BF 61 0D 0A", {"a", ""}, "EF BB BF 61 0A");
    // Unlike "a LF", a final CR leaves no empty last line.
    row("a CR", "61 0D", {"a"}, "EF BB BF 61");
    row("a CR b", "61 0D 62", {"a", "b"}, "EF BB BF 61 0A 62");
    row("a LF CR b", "61 0A 0D 62", {"a", "", "b"}, "EF BB BF 61 0A 0A 62");
    row("LF", "0A", {""}, "EF BB BF");
    row("CR LF", "0D 0A", {"", ""}, "EF BB BF 0A");
    row("LF LF", "0A 0A", {"", "", ""}, "EF BB BF 0A 0A");
    row("UTF-16LE a LF", "FF FE 61 00 0A 00", {"a", ""}, "EF BB BF 61 0A");
    row("UTF-16BE a CR LF", "FE FF 00 61 00 0D 00 0A", {"a", ""}, "EF BB BF 61 0A");
    // A lone byte left over at the end of UTF-16 input is dropped.
    row("UTF-16LE odd byte", "FF FE 61 00 62", {"a"}, "EF BB BF 61");

    row("UTF-16LE mark only", "FF FE", {}, "EF BB BF");
    row("UTF-16BE mark only", "FE FF", {}, "EF BB BF");
    // The lines join to empty text, so only the mark is written.
    row("CR", "0D", {""}, "EF BB BF");
    row("CR CR LF", "0D 0D 0A", {"", "", ""}, "EF BB BF 0A 0A");
    // The lone-LF exception also applies after a mark, so this file writes back as the mark alone.
    row("mark LF", "EF BB BF 0A", {""}, "EF BB BF");
    row("LF a", "0A 61", {"", "a"}, "EF BB BF 0A 61");
    row("Japanese without mark", "E3 81 82 0D 0A E8 AA 9E", {"\xE3\x81\x82", "\xE8\xAA\x9E"},
        "EF BB BF E3 81 82 0A E8 AA 9E");
    row("UTF-16BE surrogate pair", "FE FF D8 3D DE 00", {"\xF0\x9F\x98\x80"},
        "EF BB BF F0 9F 98 80");
    // A lone surrogate reads as '?' (3F), and the '?' is what gets written.
    row("UTF-16LE lone low surrogate", "FF FE 00 DC 61 00", {"?a"}, "EF BB BF 3F 61");
    row("UTF-16LE high surrogate last", "FF FE 61 00 3D D8", {"a?"}, "EF BB BF 61 3F");
}

void TestTextCodec::roundTrip() {
    QFETCH(QByteArray, fileBytes);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, written);

    // The step-by-step reading and the combined reading must both give the same lines.
    QCOMPARE(LinesByRule(fileBytes), lines);
    const std::optional<QByteArray> read = TextFromFileBytes(fileBytes);
    QVERIFY(read.has_value());
    const QByteArray text = *read;
    // The text is the lines joined by LF, so every CR and CR LF is already LF at this point.
    QCOMPARE(text, lines.join('\n'));

    // A save writes the mark and then the text: the engine's UTF-8 as it is, or the same text
    // encoded from UTF-16.
    const QByteArray mark = ByteOrderMark(TEncoding::GetUTF8()->Kind()).toByteArray();
    QCOMPARE(mark + text, written);
    // The same text passed through a QString and encoded again must give the same bytes. Here the
    // text is well-formed UTF-8, and any lone surrogates have already become '?'.
    QCOMPARE(mark + EncodeText(QString::fromUtf8(text), TextEncoding::Utf8), written);
}

// Files the text area could show only empty or cut give no text: bytes after the mark that are
// not well-formed UTF-8 (another encoding, one bad byte, a sequence cut off at the end, a mark
// cut short), and U+0000 anywhere in the text of any encoding.
void TestTextCodec::filesThatGiveNoText_data() {
    QTest::addColumn<QByteArray>("fileBytes");
    auto row = [](const char* name, const char* hex) { QTest::newRow(name) << Hex(hex); };
    row("malformed UTF-8", "61 C3 28");
    row("Shift_JIS", "82 A0 0A");
    row("Latin-1", "63 61 66 E9");
    row("mark, then a bad byte", "EF BB BF 61 FF");
    row("cut off at the end", "61 E3 81");
    // EF BB is not taken as a mark (see detectEncoding_data), so it is decoded as UTF-8 and fails
    // as a cut-off sequence.
    row("cut-off UTF-8 mark", "EF BB");
    // FE alone is no UTF-16 mark, and FE is never a valid UTF-8 byte.
    row("FE alone", "FE");
    row("surrogate in UTF-8", "ED A0 80");
    row("NUL alone", "00");
    row("a NUL b LF", "61 00 62 0A");
    row("a LF NUL", "61 0A 00 0A");
    row("NUL at the end", "61 0D 0A 62 00");
    row("mark, then NUL", "EF BB BF 00");
    // The NUL and the bad byte each reject the file on their own.
    row("malformed after NUL", "61 00 FF");
    row("UTF-16LE NUL first", "FF FE 00 00 61 00");
    row("UTF-16LE NUL in the middle", "FF FE 61 00 00 00 62 00");
    // The odd last byte would only be dropped, but the NUL still rejects the file.
    row("UTF-16BE NUL last, odd byte after", "FE FF 00 61 00 00 62");
    // The lone high surrogate would become '?', but the NUL that follows still rejects the file.
    row("UTF-16BE NUL after a lone surrogate", "FE FF D8 00 00 00");
}

void TestTextCodec::filesThatGiveNoText() {
    QFETCH(QByteArray, fileBytes);
    QCOMPARE(LinesByRule(fileBytes), std::nullopt);
    // Both paths must refuse, not give empty or cut text.
    QCOMPARE(TextFromFileBytes(fileBytes), std::nullopt);
}

// Random mixes of breaks and multibyte characters in every encoding, now and then with a NUL or
// a bad byte: the shortcuts of TextFromFileBytes must give what the reading steps give one at a
// time.
void TestTextCodec::textAgreesWithLineRules() {
    const QStringList pieces = {
        QStringLiteral("a"),  QStringLiteral("bc"),         QStringLiteral("\r"),
        QStringLiteral("\n"), QStringLiteral("\r\n"),       QStringLiteral("é"),
        QStringLiteral("語"), QStringLiteral("\U0001F600"), QStringLiteral("abcdefghijk")};
    // A fixed seed makes every run test the same inputs, so a failure repeats.
    QRandomGenerator random(20240601);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // From 0 to 23 pieces, so empty text comes up too.
        const int count = random.bounded(24);
        for (int i = 0; i < count; ++i) {
            text += pieces.at(random.bounded(int(pieces.size())));
        }
        // One round in eight puts a NUL at any place, including after the last character, since
        // the bound is size + 1.
        if (random.bounded(8) == 0) {
            text.insert(random.bounded(int(text.size()) + 1), QChar(0));
        }
        QByteArray fileBytes;
        // round % 4 gives each of the four byte forms 1000 rounds.
        switch (round % 4) {
            case 0:
                fileBytes = text.toUtf8();
                if (random.bounded(8) == 0) {
                    // Only mark-less UTF-8 gets a stray FF. FF is never valid UTF-8, so such a row
                    // must give no text.
                    fileBytes.insert(random.bounded(int(fileBytes.size()) + 1), '\xFF');
                }
                break;
            case 1:
                fileBytes = kUtf8Bom + text.toUtf8();
                break;
            case 2:
                fileBytes = kUtf16LeBom + Utf16Bytes(text, false);
                break;
            default:
                fileBytes = kUtf16BeBom + Utf16Bytes(text, true);
                break;
        }
        const std::optional<QByteArrayList> lines = LinesByRule(fileBytes);
        const std::optional<QByteArray> expected =
            lines ? std::optional(lines->join('\n')) : std::nullopt;
        const std::optional<QByteArray> actual = TextFromFileBytes(fileBytes);
        if (actual != expected) {
            // Failures are printed as spaced hex, the same form the rows in this file take.
            auto shown = [](const std::optional<QByteArray>& read) {
                return read ? QString::fromLatin1(read->toHex(' ')) : QStringLiteral("no text");
            };
            QFAIL(qPrintable(
                QStringLiteral("bytes %1: got %2, expected %3")
                    .arg(QLatin1String(fileBytes.toHex(' ')), shown(actual), shown(expected))));
        }
    }
}

// The text is rewritten in place only where the bytes are not shared with the caller.
void TestTextCodec::textLeavesCallersBytesAlone() {
    for (const char* hex :
         {"61 0D 0A 62 0D 63", "EF BB BF 61 0D 62 0A 63", "EF BB BF 61 0D 62 00 63", "61 0A 0A"}) {
        const QByteArray original = Hex(hex);
        // Copying a QByteArray shares the same buffer, so a write through that buffer would show
        // in original as well.
        const QByteArray shared = original;
        // Built from raw data, so it owns its own buffer and keeps the first content whatever
        // happens to the shared one.
        const QByteArray copy(original.constData(), original.size());
        // The result is ignored; only the effect on the input matters here.
        TextFromFileBytes(shared);
        QCOMPARE(original, copy);
        QCOMPARE(shared, copy);
    }
}

void TestTextCodec::detectEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<qsizetype>("markLength");
    auto row = [](const char* name, const char* hex, TextEncoding encoding, qsizetype length) {
        QTest::newRow(name) << Hex(hex) << encoding << length;
    };
    row("empty", "", TextEncoding::Utf8, 0);
    row("UTF-8 mark", "EF BB BF", TextEncoding::Utf8, 3);
    row("UTF-8 mark and text", "EF BB BF 61", TextEncoding::Utf8, 3);
    // A cut-short mark is no mark: the length stays 0 and the bytes are read as UTF-8.
    row("UTF-8 mark cut to 2", "EF BB", TextEncoding::Utf8, 0);
    row("UTF-8 mark cut to 1", "EF", TextEncoding::Utf8, 0);
    row("UTF-16LE mark", "FF FE", TextEncoding::Utf16LE, 2);
    // FF FE still reads as UTF-16LE with a two-byte mark when two zero bytes follow it.
    row("UTF-16LE then NUL NUL", "FF FE 00 00", TextEncoding::Utf16LE, 2);
    row("UTF-16BE mark", "FE FF 00 61", TextEncoding::Utf16BE, 2);
    row("FE alone", "FE", TextEncoding::Utf8, 0);
    row("FF alone", "FF", TextEncoding::Utf8, 0);
    row("mark bytes in other order", "BB EF BF", TextEncoding::Utf8, 0);
    // A mark counts only at the start of the bytes.
    row("UTF-16LE mark after a byte", "61 FF FE", TextEncoding::Utf8, 0);
}

void TestTextCodec::detectEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(qsizetype, markLength);
    qsizetype found = -1;
    QCOMPARE(DetectEncoding(bytes, &found), encoding);
    QCOMPARE(found, markLength);
    // Where a mark was found, ByteOrderMark must give exactly those first bytes. With no mark
    // there is nothing to compare.
    if (markLength > 0) {
        QCOMPARE(ByteOrderMark(encoding).toByteArray(), bytes.first(markLength));
    }
}

void TestTextCodec::lineSplit_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArrayList>("lines");
    auto row = [](const char* name, QByteArray text, QByteArrayList lines) {
        QTest::newRow(name) << text << lines;
    };
    using namespace Qt::StringLiterals;
    row("empty", ""_ba, {});
    row("one line", "abc"_ba, {"abc"});
    // A break at the end closes the last line and does not start a new one.
    row("LF at end makes no line", "a\n"_ba, {"a"});
    row("CR LF at end", "a\r\n"_ba, {"a"});
    row("CR at end", "a\r"_ba, {"a"});
    // LF then CR are two breaks, with an empty line between them. Only CR then LF counts as one
    // break.
    row("LF CR is two breaks", "a\n\rb"_ba, {"a", "", "b"});
    row("CR LF is one break", "a\r\nb"_ba, {"a", "b"});
    row("lone CR", "a\rb"_ba, {"a", "b"});
    row("all three breaks", "a\r\nb\rc\nd"_ba, {"a", "b", "c", "d"});
    row("lone LF", "\n"_ba, {""});
    row("two CR", "\r\r"_ba, {"", ""});
    row("CR LF CR LF", "\r\n\r\n"_ba, {"", ""});
    // A NUL ends the line it is in, and nothing after it is passed on.
    row("NUL cuts the line", "a\0b"_ba, {"a"});
    row("NUL drops later lines", "a\nb\0c\nd"_ba, {"a", "b"});
    // A NUL first gives no line at all, not one empty line.
    row("NUL first", "\0a"_ba, {});
    row("NUL after a break", "a\n\0x"_ba, {"a"});
    // The empty line before the NUL is still passed on.
    row("NUL after LF alone", "\n\0"_ba, {""});
    row("multibyte", "\xE6\x97\xA5\xE6\x9C\xAC\r\xE8\xAA\x9E"_ba,
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xAA\x9E"});
}

void TestTextCodec::lineSplit() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArrayList, lines);
    QByteArrayList found;
    ForEachLine(text, [&found](QByteArrayView line) { found.append(line.toByteArray()); });
    QCOMPARE(found, lines);
}

void TestTextCodec::wellFormedUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("wellFormed");
    auto row = [](const char* name, const char* hex, bool wellFormed) {
        QTest::newRow(name) << Hex(hex) << wellFormed;
    };
    row("empty", "", true);
    row("ASCII", "61 62 7F", true);
    // NUL is well-formed UTF-8; the NUL rule is applied separately, in LinesByRule.
    row("NUL", "00", true);
    row("lone continuation", "80", false);
    row("overlong 2-byte C0 80", "C0 80", false);
    row("overlong 2-byte C1 BF", "C1 BF", false);
    row("smallest 2-byte", "C2 80", true);
    row("largest 2-byte", "DF BF", true);
    row("overlong 3-byte E0 80 80", "E0 80 80", false);
    row("overlong 3-byte E0 9F BF", "E0 9F BF", false);
    row("smallest 3-byte", "E0 A0 80", true);
    row("below surrogates", "ED 9F BF", true);
    // The encoded surrogates U+D800 to U+DFFF are not well-formed.
    row("surrogate ED A0 80", "ED A0 80", false);
    row("surrogate ED BF BF", "ED BF BF", false);
    row("above surrogates", "EE 80 80", true);
    row("U+FFFF", "EF BF BF", true);
    row("overlong 4-byte", "F0 8F BF BF", false);
    row("smallest 4-byte", "F0 90 80 80", true);
    row("emoji", "F0 9F 98 80", true);
    row("U+10FFFF", "F4 8F BF BF", true);
    // F4 90 and above would be beyond U+10FFFF.
    row("above U+10FFFF", "F4 90 80 80", false);
    row("lead F5", "F5 80 80 80", false);
    row("lead F8", "F8 88 80 80 80", false);
    row("FE", "FE", false);
    row("FF", "FF", false);
    row("cut-off 3-byte", "E3 81", false);
    row("cut-off 4-byte", "F0 9F 98", false);
    row("cut-off 2-byte", "61 C3", false);
    row("missing continuation", "E3 41 81", false);
    row("extra continuation", "C3 A9 A9", false);

    // Runs of ASCII go eight bytes at a time: a bad byte must be found at every offset.
    const QByteArray run(64, 'x');
    // These offsets sit on and around multiples of 8 (7, 8, 9, 15, 16) and at both ends of the
    // run.
    for (const int at : {0, 1, 6, 7, 8, 9, 15, 16, 31, 56, 62, 63}) {
        QByteArray bad = run;
        bad[at] = '\x80';
        QTest::addRow("ASCII run, continuation at %d", at) << bad << false;
        QByteArray good = run;
        // One byte becomes two, so the good row is 65 bytes long with é at the offset.
        good.replace(at, 1, "\xC3\xA9");
        QTest::addRow("ASCII run, 2-byte at %d", at) << good << true;
        // The first at + 1 bytes with the last one made an E3 lead, e.g. at 0 gives just E3, a
        // three-byte sequence cut off.
        QByteArray cut = run.first(at + 1);
        cut[at] = '\xE3';
        QTest::addRow("ASCII run, cut off after %d", at) << cut << false;
    }
}

void TestTextCodec::wellFormedUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, wellFormed);
    QCOMPARE(IsWellFormedUtf8(bytes), wellFormed);
}

// Every sequence of up to three bytes, and every four-byte sequence with a lead from F0 and
// continuation bytes after it, against the encodings Qt's encoder gives each scalar value.
void TestTextCodec::wellFormedMatchesEncoderExhaustively() {
    // The two-byte and three-byte tables index by the raw bytes. The four-byte table indexes by
    // the lead minus F0, in the top bits, and the 18 payload bits of the three continuation bytes.
    std::vector<bool> isEncoding2(1 << 16), isEncoding3(1 << 24), isEncoding4(16 << 18);
    // Every scalar value from U+0080 up, with the surrogate range skipped.
    for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        // NOTE: a leading "a", since Qt takes U+FEFF at the very start for a byte-order mark.
        const char32_t units[] = {U'a', cp};
        // sliced(1) drops the leading 'a', leaving only the bytes of cp.
        const QByteArray bytes = QString::fromUcs4(units, 2).toUtf8().sliced(1);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
        if (bytes.size() == 2) {
            isEncoding2[b[0] << 8 | b[1]] = true;
        } else if (bytes.size() == 3) {
            isEncoding3[b[0] << 16 | b[1] << 8 | b[2]] = true;
        } else {
            QCOMPARE(bytes.size(), 4);
            // e.g. F0 9F 98 80 gives 0 << 18 | 0x1F << 12 | 0x18 << 6 | 0 = 0x1F600, which for an
            // F0 lead is cp itself.
            isEncoding4[(b[0] - 0xF0) << 18 | (b[1] & 0x3F) << 12 | (b[2] & 0x3F) << 6 |
                        (b[3] & 0x3F)] = true;
        }
    }
    auto ascii = [](unsigned byte) { return byte < 0x80; };
    // Two bytes are well-formed as two ASCII bytes or as one two-byte character.
    auto wellFormed2 = [&](unsigned b0, unsigned b1) {
        return (ascii(b0) && ascii(b1)) || isEncoding2[b0 << 8 | b1];
    };
    char bytes[4];
    int mismatches = 0;
    for (unsigned b0 = 0; b0 < 256; ++b0) {
        bytes[0] = static_cast<char>(b0);
        // A single byte is well-formed only if it is ASCII.
        if (IsWellFormedUtf8(QByteArrayView(bytes, 1)) != ascii(b0)) {
            ++mismatches;
        }
        for (unsigned b1 = 0; b1 < 256; ++b1) {
            bytes[1] = static_cast<char>(b1);
            if (IsWellFormedUtf8(QByteArrayView(bytes, 2)) != wellFormed2(b0, b1)) {
                ++mismatches;
            }
            for (unsigned b2 = 0; b2 < 256; ++b2) {
                bytes[2] = static_cast<char>(b2);
                // Three bytes are well-formed as one three-byte character, as ASCII followed by a
                // well-formed pair, or as a two-byte character followed by ASCII.
                const bool expected = isEncoding3[b0 << 16 | b1 << 8 | b2] ||
                                      (ascii(b0) && wellFormed2(b1, b2)) ||
                                      (isEncoding2[b0 << 8 | b1] && ascii(b2));
                if (IsWellFormedUtf8(QByteArrayView(bytes, 3)) != expected) {
                    ++mismatches;
                }
            }
        }
    }
    // 16 leads from F0 to FF times 2^18 continuation patterns, 4,194,304 sequences. Other
    // four-byte sequences are outside this check.
    for (unsigned index = 0; index < (16u << 18); ++index) {
        bytes[0] = static_cast<char>(0xF0 + (index >> 18));
        bytes[1] = static_cast<char>(0x80 | ((index >> 12) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | ((index >> 6) & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (index & 0x3F));
        if (IsWellFormedUtf8(QByteArrayView(bytes, 4)) != isEncoding4[index]) {
            ++mismatches;
        }
    }
    // The roughly 21 million results are counted and checked once, so the report is a single
    // number.
    QCOMPARE(mismatches, 0);
}

void TestTextCodec::decodeUtf8IsStrict_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("malformed");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text with NUL and breaks") << Hex("61 00 0D 0A E3 81 82") << false;
    QTest::newRow("bad byte at the end") << Hex("61 62 63 FF") << true;
    QTest::newRow("cut off at the end") << Hex("61 F0 9F 98") << true;
}

void TestTextCodec::decodeUtf8IsStrict() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, malformed);
    // Starts opposite to the expected result, so the compare below shows DecodeToUtf8 wrote the
    // flag.
    bool found = !malformed;
    // Well-formed UTF-8 comes back unchanged, NUL and CR LF included; malformed input gives an
    // empty array.
    QCOMPARE(DecodeToUtf8(bytes, TextEncoding::Utf8, &found), malformed ? QByteArray() : bytes);
    QCOMPARE(found, malformed);
}

void TestTextCodec::decodeUtf16_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("kept");  // with unpaired surrogates kept; null: as utf8
    auto row = [](const char* name, const char* hex, TextEncoding encoding, const char* utf8,
                  const char* kept = nullptr) {
        QTest::newRow(name) << Hex(hex) << encoding << Hex(utf8)
                            << (kept ? Hex(kept) : QByteArray());
    };
    const TextEncoding le = TextEncoding::Utf16LE;
    const TextEncoding be = TextEncoding::Utf16BE;
    row("empty", "", le, "");
    // A single byte makes no UTF-16 unit and gives empty text.
    row("odd byte alone", "61", le, "");
    row("LE ASCII", "61 00 62 00", le, "61 62");
    row("BE ASCII", "00 61 00 62", be, "61 62");
    // The decoder keeps NUL; the file is rejected later, in LinesByRule.
    row("NUL kept", "61 00 00 00 62 00", le, "61 00 62");
    row("U+0080", "80 00", le, "C2 80");
    row("U+07FF", "FF 07", le, "DF BF");
    row("U+0800", "00 08", le, "E0 A0 80");
    row("U+3042", "30 42", be, "E3 81 82");
    row("U+FFFF", "FF FF", be, "EF BF BF");
    row("pair LE", "3D D8 00 DE", le, "F0 9F 98 80");
    row("pair BE", "DB FF DF FF", be, "F4 8F BF BF");
    // By default a lone surrogate becomes '?'. When kept, it is written as the three-byte form of
    // its own value, so D800 becomes ED A0 80.
    row("lone high then ASCII", "D8 00 00 61", be, "3F 61", "ED A0 80 61");
    row("lone low", "DC 00", be, "3F", "ED B0 80");
    row("high at the end", "00 61 D8 3D", be, "61 3F", "61 ED A0 BD");
    // The first high surrogate has no low after it; the second one pairs with the low.
    row("high high low", "D8 3D D8 3D DE 00", be, "3F F0 9F 98 80", "ED A0 BD F0 9F 98 80");
    row("low then high", "DE 00 D8 3D", be, "3F 3F", "ED B8 80 ED A0 BD");
    // The odd byte is dropped, which leaves the high surrogate with nothing after it.
    row("odd byte after a high", "3D D8 00", le, "3F", "ED A0 BD");
    row("last units, wrong order", "FF DF FF DB", le, "3F 3F", "ED BF BF ED AF BF");
}

void TestTextCodec::decodeUtf16() {
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, utf8);
    bool malformed = true;
    QCOMPARE(DecodeToUtf8(bytes, encoding, &malformed), utf8);
    // No UTF-16 row here sets the malformed flag, lone surrogates included.
    QVERIFY(!malformed);
    // Kept, each unit comes back from the UTF-8 form as it was.
    QFETCH(QByteArray, kept);
    if (kept.isNull()) {
        kept = utf8;
    }
    QCOMPARE(DecodeToUtf8(bytes, encoding, &malformed, LoneSurrogate::Kept), kept);
    QVERIFY(!malformed);
    const bool bigEndian = encoding == TextEncoding::Utf16BE;
    QCOMPARE(Utf8ToText(kept, LoneSurrogate::Kept), Utf16Units(bytes, bigEndian));
}

void TestTextCodec::encodeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    auto row = [](const char* name, QString text, TextEncoding encoding, const char* hex) {
        QTest::newRow(name) << text << encoding << Hex(hex);
    };
    const TextEncoding u8 = TextEncoding::Utf8;
    row("empty", QString(), u8, "");
    row("ASCII with NUL and LF", Units({'a', 0, '\n'}), u8, "61 00 0A");
    row("U+00E9", Units({0xE9}), u8, "C3 A9");
    row("U+07FF", Units({0x7FF}), u8, "DF BF");
    row("U+0800", Units({0x800}), u8, "E0 A0 80");
    row("U+3042", Units({0x3042}), u8, "E3 81 82");
    row("U+FFFF", Units({0xFFFF}), u8, "EF BF BF");
    row("pair", Units({0xD83D, 0xDE00}), u8, "F0 9F 98 80");
    row("largest pair", Units({0xDBFF, 0xDFFF}), u8, "F4 8F BF BF");
    // Encoding to UTF-8 turns each lone surrogate into '?'.
    row("lone low", Units({'a', 0xDC00, 'b'}), u8, "61 3F 62");
    row("lone high before ASCII", Units({0xD800, 'a'}), u8, "3F 61");
    row("high as last unit", Units({'a', 0xD83D}), u8, "61 3F");
    row("low then high", Units({0xDE00, 0xD83D}), u8, "3F 3F");
    row("high high low", Units({0xD83D, 0xD83D, 0xDE00}), u8, "3F F0 9F 98 80");
    // UTF-16 output keeps a lone surrogate as it is, e.g. D800 written little-endian as 00 D8.
    row("UTF-16LE", Units({'a', 0x3042, 0xD800}), TextEncoding::Utf16LE, "61 00 42 30 00 D8");
    row("UTF-16BE", Units({'a', 0x3042, 0xDC00}), TextEncoding::Utf16BE, "00 61 30 42 DC 00");
}

void TestTextCodec::encodeText() {
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodeText(text, encoding), bytes);
}

void TestTextCodec::utf8EncodingObject() {
    TEncoding* utf8 = TEncoding::GetUTF8();
    QVERIFY(utf8 != nullptr);
    // A second call gives the same object.
    QCOMPARE(TEncoding::GetUTF8(), utf8);
    QCOMPARE(utf8->Kind(), TextEncoding::Utf8);
    // roundTrip writes this mark before every saved text.
    QCOMPARE(ByteOrderMark(utf8->Kind()).toByteArray(), kUtf8Bom);
}

// Runs the tests without creating an application object; the moc include supplies the Q_OBJECT
// code for a class declared in this .cpp file.
QTEST_APPLESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
