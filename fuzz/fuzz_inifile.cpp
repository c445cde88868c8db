// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the INI store reading any settings file, looking values up and writing back.
//
// The input is the settings file. Properties, from the settings-file rules, checked against the
// plain model in inimodel.cpp:
// 1. Creating the store never fails on a file that can be read; its encoding, every value it
//    reads (the editor's five keys and every section and key the file holds, also in other case),
//    and the bytes it writes back are those the rules give.
// 2. Releasing the store at start-up writes those bytes, except that a file whose text cannot be
//    decoded is left as it was.
// 3. The normalised form is stable: the written-back file, read again, gives the same values and
//    writes the same bytes.
// 4. After the five writes of a close (X, Y, W, H and Name; the integers and the name taken from
//    the input), the store reads back exactly what was written and writes the bytes the rules
//    give. Read again from the file, the integers come back unchanged and the name comes back as
//    the rules change it: trimmed of characters up to U+0020 at both ends, and in a UTF-8 file an
//    unpaired surrogate as "?" (a UTF-16 file keeps the code unit). A name that holds CR, LF or
//    NUL breaks its line and is exempt from the read-back. A name without those changes comes
//    back byte for byte stable as well.
#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/codecmodel.h"
#include "fuzz/fuzzcheck.h"
#include "fuzz/inimodel.h"
#include "fuzz/intmodel.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/inifile.h"

namespace {

std::unique_ptr<QTemporaryDir> g_folder;

QString SettingsPath() {
    return g_folder->filePath(QStringLiteral("editor.ini"));
}

void PutFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FuzzCheck(fd >= 0, "the settings file can be prepared");
    FuzzCheck(::write(fd, bytes.constData(), bytes.size()) == bytes.size(),
              "the settings file can be prepared");
    ::close(fd);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    FuzzCheck(file.open(QIODevice::ReadOnly), "the settings file can be read back");
    return file.readAll();
}

struct Lookup {
    QString section;
    QString key;
};

// The editor's five keys, then every section and key the store holds as written and in other
// case, at most 64 in all.
QList<Lookup> Lookups(const ModelIni& ini) {
    QList<Lookup> lookups = {{QStringLiteral("Form"), QStringLiteral("X")},
                             {QStringLiteral("Form"), QStringLiteral("Y")},
                             {QStringLiteral("Form"), QStringLiteral("W")},
                             {QStringLiteral("Form"), QStringLiteral("H")},
                             {QStringLiteral("FILE"), QStringLiteral("Name")}};
    for (const ModelIniSection& section : ini.sections) {
        for (const QString& line : section.lines) {
            const qsizetype eq = line.indexOf(u'=');
            const QString key = eq < 0 ? line : line.left(eq);
            lookups.append({section.name, key});
            lookups.append({section.name.toUpper(), key.toLower()});
            if (lookups.size() >= 64) {
                return lookups;
            }
        }
    }
    return lookups;
}

void CheckReads(const TMemIniFile& ini, const ModelIni& model, const char* property) {
    // No value read from a file starts with a character up to U+0020, so this default is
    // never a value.
    const QString absent = QStringLiteral("\x01") + QStringLiteral("absent");
    for (const Lookup& lookup : Lookups(model)) {
        const std::optional<QString> value = ModelIniRead(model, lookup.section, lookup.key);
        FuzzCheckEqual(ini.ReadString(lookup.section, lookup.key, absent), value.value_or(absent),
                       property);
        const int expected = value ? ModelStrToInt(*value).value_or(INT_MIN + 7) : INT_MIN + 7;
        FuzzCheck(ini.ReadInteger(lookup.section, lookup.key, INT_MIN + 7) == expected, property);
    }
}

// Four integers from the input's bytes, now and then the ends of the range.
std::array<int, 4> IntegersFrom(const QByteArray& input) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : input) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    static constexpr int kEdges[] = {INT_MIN, INT_MAX, 0, -1};
    std::array<int, 4> values{};
    for (int& value : values) {
        hash += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = hash;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        value = (z & 7) == 0 ? kEdges[(z >> 3) & 3]
                             : static_cast<int>(static_cast<std::uint32_t>(z >> 32));
    }
    return values;
}

// The name to write: the input after its last LF (at most 200 bytes), as UTF-8 when it is
// well-formed, else as UTF-16LE code units, so that unpaired surrogates come up too.
QString NameFrom(const QByteArray& input) {
    const QByteArray tail = input.sliced(input.lastIndexOf('\n') + 1).left(200);
    return ModelWellFormedUtf8(tail) ? ModelUtf8ToUtf16(tail) : ModelUtf16Units(tail, false);
}

void Run(const QByteArray& input) {
    const QString path = SettingsPath();
    PutFile(path, input);
    ModelIni model = ModelIniParse(input);
    TMemIniFile ini(path);
    FuzzCheck(ini.Encoding() == (!model.utf16      ? TextEncoding::Utf8
                                 : model.bigEndian ? TextEncoding::Utf16BE
                                                   : TextEncoding::Utf16LE),
              "1: encoding from the mark");
    FuzzCheckEqual(ini.ToBytes(), ModelIniBytes(model), "1: normalised bytes");
    CheckReads(ini, model, "1: values read as the rules give them");

    ini.UpdateFile();
    FuzzCheckEqual(FileBytes(path), model.undecodable ? input : ini.ToBytes(),
                   "2: the bytes written back at start-up");
    if (!model.undecodable) {
        const TMemIniFile again(path);
        FuzzCheckEqual(again.ToBytes(), ini.ToBytes(), "3: the normalised form is stable");
        CheckReads(again, model, "3: the same values after writing back");
    }

    const std::array<int, 4> numbers = IntegersFrom(input);
    const QString name = NameFrom(input);
    const QString keys[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("W"),
                            QStringLiteral("H")};
    for (int i = 0; i < 4; ++i) {
        ini.WriteInteger(QStringLiteral("Form"), keys[i], numbers[i]);
        ModelIniWrite(&model, QStringLiteral("Form"), keys[i], QString::number(numbers[i]));
    }
    ini.WriteString(QStringLiteral("File"), QStringLiteral("Name"), name);
    ModelIniWrite(&model, QStringLiteral("File"), QStringLiteral("Name"), name);
    for (int i = 0; i < 4; ++i) {
        FuzzCheck(ini.ReadInteger(QStringLiteral("form"), keys[i], 0) == numbers[i],
                  "4: an integer reads back as written");
    }
    FuzzCheckEqual(ini.ReadString(QStringLiteral("FILE"), QStringLiteral("name"), {}), name,
                   "4: the name reads back as written");
    FuzzCheckEqual(ini.ToBytes(), ModelIniBytes(model), "4: bytes after the writes");
    ini.UpdateFile();
    FuzzCheckEqual(FileBytes(path), ini.ToBytes(), "4: the bytes written back at close");

    const TMemIniFile reread(path);
    FuzzCheckEqual(reread.ToBytes(), ModelIniBytes(ModelIniParse(FileBytes(path))),
                   "4: the written file reads as the rules give");
    const bool breaksItsLine =
        name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0));
    if (breaksItsLine) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        FuzzCheck(reread.ReadInteger(QStringLiteral("Form"), keys[i], 0) == numbers[i],
                  "4: an integer survives the file");
    }
    const QString survivor = ModelTrim(model.utf16 ? name : ModelReplaceLoneSurrogates(name));
    FuzzCheckEqual(reread.ReadString(QStringLiteral("File"), QStringLiteral("Name"), {}), survivor,
                   "4: the name survives the file as the rules change it");
    if (survivor == name) {
        FuzzCheckEqual(reread.ToBytes(), ini.ToBytes(), "4: the written form is stable");
    }
}

}  // namespace

// NOTE: the store's write-back flushes the file to disk; on tmpfs that costs nothing, elsewhere
// it would cut the executions per second a hundredfold.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QString shm = QStringLiteral("/dev/shm");
    const QString base =
        QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    g_folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fude-fuzz-ini-XXXXXX"));
    FuzzCheck(g_folder->isValid(), "a temporary folder for the settings file");
    std::atexit([] { g_folder.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        Run(input);
    } catch (const Exception& failure) {
        FuzzFailure(qPrintable(QStringLiteral("no failure: ") +
                               QString::fromLatin1(failure.ClassName()) + u' ' +
                               failure.Message()));
    }
    return 0;
}
