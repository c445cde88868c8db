// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/failurereport.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "platform/rtl/exception.h"

namespace {

constexpr qsizetype kReportLimit = 1025;

// The address as upper-case hex with leading zeros, as wide as a pointer.
QString AddressText(const void* address) {
    constexpr int kDigits = int(sizeof(void*) * 2);
    return QStringLiteral("%1")
        .arg(quint64(reinterpret_cast<std::uintptr_t>(address)), kDigits, 16, QLatin1Char('0'))
        .toUpper();
}

// The path of the running executable, links resolved; empty when it cannot be found.
QByteArray ExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (size_t(n) < buffer.size()) {
            return QByteArray(buffer.data(), n);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

QString MessageBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

// NOTE: when the cut falls between the two halves of a surrogate pair, the lone high half is
// dropped too, so that the report stays valid UTF-8 (it is then 1024 code units long).
QByteArray StartupFailureReport(const QString& className, const QString& moduleName,
                                const void* address, const QString& message) {
    const bool needsStop = !message.isEmpty() && message.back() != u'.';
    QString text = className + QStringLiteral(" がモジュール ") + moduleName +
                   QStringLiteral(" の ") + AddressText(address) +
                   QStringLiteral(" で発生しました。\r\n") + message +
                   (needsStop ? QStringLiteral(".") : QString()) + QStringLiteral("\r\n");
    if (text.size() > kReportLimit) {
        text.truncate(kReportLimit);
        if (text.back().isHighSurrogate()) {
            text.chop(1);
        }
    }
    return text.toUtf8();
}

// NOTE: for the main program dladdr gives argument 0 as the file name (the link map holds no
// name for it), which names a link or anything the starter chose; the kernel knows the file.
QString ModuleNameOf(const void* address) {
    Dl_info info{};
    link_map* image = nullptr;
    if (address == nullptr ||
        ::dladdr1(address, &info, reinterpret_cast<void**>(&image), RTLD_DL_LINKMAP) == 0) {
        return QStringLiteral("<unknown>");
    }
    QByteArray file;
    if (image != nullptr && image->l_name != nullptr && image->l_name[0] == '\0') {
        file = ExecutablePath();
    } else if (info.dli_fname != nullptr) {
        file = info.dli_fname;
    }
    const QString path = QString::fromUtf8(file);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? QStringLiteral("<unknown>") : name;
}

void WriteStartupFailureReport(const Exception& failure) {
    const QByteArray report = StartupFailureReport(QString::fromLatin1(failure.ClassName()),
                                                   ModuleNameOf(failure.RaiseAddress()),
                                                   failure.RaiseAddress(), failure.Message());
    // Nothing is left to tell a failed write to, so its result is not looked at.
    [[maybe_unused]] const ssize_t written = ::write(2, report.constData(), size_t(report.size()));
}
