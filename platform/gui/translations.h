// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTranslator>
#include <memory>

// Installs Qt's own texts (file dialogs, their questions and refusals, standard buttons) in the
// language of the user's locale. Null when Qt has no translation for it installed.
std::unique_ptr<QTranslator> InstallToolkitTranslator();
