// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

std::unique_ptr<QTranslator> InstallToolkitTranslator() {
    auto translator = std::make_unique<QTranslator>();
    // Looks in Qt's translation folder for a qtbase file that matches the system locale; if none
    // is found, the translator is dropped and null is returned.
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    // Qt uses the translator only while it lives, so the caller must keep the result.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}
