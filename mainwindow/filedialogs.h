// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class TCommonDialog;

// Opens `dialog` in the folder of `path` and offers its name.
void PrimeFileDialog(TCommonDialog* dialog, const QString& path);
