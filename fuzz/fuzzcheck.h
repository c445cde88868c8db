// SPDX-License-Identifier: GPL-3.0-or-later
// A property that does not hold stops the run like a crash, so that libFuzzer keeps the input.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Prints which property failed and aborts.
[[noreturn]] void FuzzFailure(const char* property);
// Prints which property failed with the value found and the value expected (as hex), and aborts.
[[noreturn]] void FuzzFailure(const char* property, const QByteArray& got,
                              const QByteArray& expected);

inline void FuzzCheck(bool holds, const char* property) {
    if (!holds) {
        FuzzFailure(property);
    }
}

inline void FuzzCheckEqual(const QByteArray& got, const QByteArray& expected,
                           const char* property) {
    if (got != expected) {
        FuzzFailure(property, got, expected);
    }
}

// UTF-16 texts are shown as their code units, big-endian.
void FuzzCheckEqual(QStringView got, QStringView expected, const char* property);
