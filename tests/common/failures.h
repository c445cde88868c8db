// SPDX-License-Identifier: GPL-3.0-or-later
// File failures as the tests see them: what a call raised, and the messages the file layer must
// give, written out here rather than taken from the code under test.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <functional>

#include "platform/rtl/exception.h"

// What a failure that left a call looked like; an empty class name when nothing was raised.
struct Failure {
    QByteArray className;
    QString message;
};

inline Failure Run(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message()};
    }
    return {};
}

inline QString OsText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// EFOpenError's message; it ends in a blank.
inline QString OpenMessage(const QString& fullPath, int code) {
    return QStringLiteral("ファイル ") + fullPath + QStringLiteral(" は開けません。 ") +
           OsText(code) + u' ';
}

// EFCreateError's message.
inline QString CreateMessage(const QString& fullPath, int code) {
    return QStringLiteral("ファイル \"") + fullPath + QStringLiteral("\" を作成できません。") +
           OsText(code);
}
