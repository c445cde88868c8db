// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rtl/exception.h"

#include <cstring>

// The address passed on is this constructor's caller, which is the raising code.
Exception::Exception(QString message)
    : Exception(std::move(message), __builtin_return_address(0)) {}

// utf8_ is built from message_ after the move; this works because message_ is declared first, and
// it gives what() a buffer that lives as long as the exception.
Exception::Exception(QString message, const void* raiseAddress)
    : message_(std::move(message)), utf8_(message_.toUtf8()), raiseAddress_(raiseAddress) {}

Exception::~Exception() = default;

QString FOpenErrorMessage(const QString& fullPath, const QString& osError) {
    return QStringLiteral("ファイル %1 は開けません。 %2 ").arg(fullPath, osError);
}

QString FCreateErrorMessage(const QString& fullPath, const QString& osError) {
    return QStringLiteral("ファイル \"%1\" を作成できません。%2").arg(fullPath, osError);
}

QString WriteErrorMessage() {
    return QStringLiteral("ストリームへの書き込みエラー");
}

// strerror gives text in the locale's encoding, so fromLocal8Bit is used to read it.
QString OsErrorText(int code) {
    return QString::fromLocal8Bit(strerror(code));
}
