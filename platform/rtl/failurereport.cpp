// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/failurereport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>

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

QString ModuleNameOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return QStringLiteral("<unknown>");
    }
    const QString path = QString::fromUtf8(info.dli_fname);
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
