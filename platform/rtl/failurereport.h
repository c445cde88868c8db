// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class Exception;

// The message box text: a "." is added when the message is not empty and its last character is
// above "." (so a message ending in a blank gets none).
QString MessageBoxText(const QString& message);

// The two-line start-up failure report, UTF-8, cut at 1025 UTF-16 code units:
// "<class> がモジュール <module> の <address> で発生しました。" CR LF "<message>[.]" CR LF,
// where "." is added when the message is not empty and does not end in ".".
QByteArray StartupFailureReport(const QString& className, const QString& moduleName,
                                const void* address, const QString& message);

// The file name (no folder) of the image holding `address`, or "<unknown>".
QString ModuleNameOf(const void* address);

// Writes the report for `failure` to descriptor 2 with one write; errors are ignored.
void WriteStartupFailureReport(const Exception& failure);
