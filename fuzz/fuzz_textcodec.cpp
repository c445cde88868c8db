// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the text-file codec, reading any bytes and writing any text.
//
// Properties, from the text-file format rules, each checked against the plain model in
// codecmodel.cpp or against the codec itself:
// 1. TextFromFileBytes gives the text the rules give (mark, strict UTF-8 or UTF-16 with unpaired
//    surrogates held as "?", the trailing-LF rule, the split at CR, LF, CR LF), and no text
//    exactly when the bytes after the mark are not well-formed UTF-8 or the decoded text holds
//    U+0000; it leaves the caller's bytes alone.
// 2. A text it gives is well-formed UTF-8 and holds no CR and no NUL.
// 3. Its pieces agree with it: DetectEncoding, DecodeToUtf8 (which the settings store shares:
//    malformed UTF-8 flagged and given as the empty text, UTF-16 never malformed), the NUL test,
//    the trailing-LF rule and ForEachLine, applied one after the other, give the same result;
//    ForEachLine on any bytes gives the lines of the model split (a NUL ends the text there);
//    IsWellFormedUtf8 agrees with the model's decoder.
// 4. Load -> save -> load is stable: a text saved as EF BB BF + text reads back as itself, but
//    for the one text the rules change, a single LF (two empty lines), which reads back as one
//    empty line, i.e. the empty text.
// 5. Well-formed UTF-8 without mark, NUL and CR, and other than exactly one LF, reads as itself.
// 6. Save -> load keeps the lines: a text of any UTF-16 code units (the input taken as UTF-16LE,
//    CR and NUL left out since no line holds them) is encoded as well-formed UTF-8 that Qt's
//    encoder agrees with, and reads back as itself, apart from what the rules change: an unpaired
//    surrogate comes back as "?", and the text of a single LF comes back empty.
// 7. The settings store's way through UTF-8 keeps every unit: UTF-16 decoded with unpaired
//    surrogates kept reads back, through Utf8ToText in the same mode, as the file's code units;
//    where the file has no unpaired surrogate it is the text files' decode.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/codecmodel.h"
#include "fuzz/fuzzcheck.h"
#include "platform/rtl/textcodec.h"

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// What a second load of a saved text gives: the text itself, but a lone LF comes back empty.
QByteArray Reloaded(const QByteArray& text) {
    return text == "\n" ? QByteArray() : text;
}

QByteArray JoinedLines(QByteArrayView text) {
    QByteArrayList lines;
    ForEachLine(text, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines.join('\n');
}

void CheckReading(const QByteArray& input) {
    const QByteArray copy(input.constData(), input.size());
    const std::optional<QByteArray> read = TextFromFileBytes(copy);
    FuzzCheckEqual(copy, input, "1: the caller's bytes are left alone");
    const std::optional<QByteArray> expected = ModelTextFromFileBytes(input);
    FuzzCheck(read.has_value() == expected.has_value(), "1: refused exactly as the rules say");
    const QByteArray text = read.value_or(QByteArray());
    FuzzCheckEqual(text, expected.value_or(QByteArray()), "1: text as the rules give it");

    FuzzCheck(ModelWellFormedUtf8(text), "2: text is well-formed UTF-8");
    FuzzCheck(!text.contains('\r') && !text.contains('\0'), "2: text holds no CR and no NUL");

    qsizetype markLength = -1;
    const TextEncoding encoding = DetectEncoding(input, &markLength);
    bool utf16 = false;
    bool bigEndian = false;
    FuzzCheck(markLength == ModelMark(input, &utf16, &bigEndian), "3: mark length");
    FuzzCheck(encoding == (!utf16      ? TextEncoding::Utf8
                           : bigEndian ? TextEncoding::Utf16BE
                                       : TextEncoding::Utf16LE),
              "3: encoding from the mark");
    const QByteArrayView body = QByteArrayView(input).sliced(markLength);
    bool malformed = false;
    QByteArray decoded = DecodeToUtf8(body.toByteArray(), encoding, &malformed);
    if (utf16) {
        FuzzCheckEqual(decoded,
                       ModelReplaceLoneSurrogates(ModelUtf16Units(body, bigEndian)).toUtf8(),
                       "3: UTF-16 decode");
        FuzzCheck(!malformed, "3: UTF-16 is never malformed");
        const QString units = ModelUtf16Units(body, bigEndian);
        const QByteArray kept =
            DecodeToUtf8(body.toByteArray(), encoding, nullptr, LoneSurrogate::Kept);
        FuzzCheckEqual(Utf8ToText(kept, LoneSurrogate::Kept), units,
                       "7: unpaired surrogates kept through UTF-8");
        if (ModelReplaceLoneSurrogates(units) == units) {
            FuzzCheckEqual(kept, decoded, "7: without unpaired surrogates, the same decode");
        }
    } else {
        const bool wellFormed = ModelWellFormedUtf8(body);
        FuzzCheck(malformed == !wellFormed, "3: strict UTF-8 decode flags malformed bytes");
        FuzzCheckEqual(decoded, wellFormed ? body.toByteArray() : QByteArray(),
                       "3: strict UTF-8 decode");
    }
    const bool refused = malformed || decoded.contains('\0');
    FuzzCheck(refused == !read.has_value(), "3: refused as the pieces say");
    if (decoded.endsWith('\n') && decoded != "\n") {
        decoded += '\n';
    }
    if (!refused) {
        FuzzCheckEqual(JoinedLines(decoded), text, "3: the pieces one after the other");
    }
    FuzzCheck(IsWellFormedUtf8(input) == ModelWellFormedUtf8(input), "3: IsWellFormedUtf8");
    QByteArrayList lines;
    ForEachLine(input, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    FuzzCheck(lines == ModelSplitLines(input), "3: ForEachLine on any bytes");

    if (read) {
        FuzzCheckEqual(TextFromFileBytes(kUtf8Mark + text).value_or("<refused>"), Reloaded(text),
                       "4: load -> save -> load is stable");
    }

    if (markLength == 0 && ModelWellFormedUtf8(input) && !input.contains('\0') &&
        !input.contains('\r') && input != "\n") {
        FuzzCheck(read.has_value(), "5: plain UTF-8 is read");
        FuzzCheckEqual(text, input, "5: plain UTF-8 reads as itself");
    }
}

void CheckWriting(const QByteArray& input) {
    QString units = ModelUtf16Units(input, false);
    const QByteArray le = EncodeText(units, TextEncoding::Utf16LE);
    FuzzCheckEqual(le, input.first(input.size() & ~qsizetype(1)), "6: UTF-16LE keeps every unit");
    const QByteArray be = EncodeText(units, TextEncoding::Utf16BE);
    FuzzCheck(ModelUtf16Units(be, true) == units, "6: UTF-16BE keeps every unit");

    units.remove(QChar(u'\r')).remove(QChar(u'\0'));
    const QByteArray saved = EncodeText(units, TextEncoding::Utf8);
    FuzzCheck(ModelWellFormedUtf8(saved), "6: saved text is well-formed UTF-8");
    const QByteArray expected = ModelReplaceLoneSurrogates(units).toUtf8();
    FuzzCheckEqual(saved, expected, "6: UTF-8 as Qt encodes it, \"?\" for unpaired surrogates");
    FuzzCheckEqual(TextFromFileBytes(kUtf8Mark + saved).value_or("<refused>"), Reloaded(expected),
                   "6: save -> load keeps the lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckReading(input);
    CheckWriting(input);
    return 0;
}
