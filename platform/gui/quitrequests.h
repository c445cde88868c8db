// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class TForm;

// Routes the desktop's own quit requests (SIGTERM, SIGHUP, SIGINT) to the close sequence of
// `mainForm`, so that they ask before dropping the text and write the settings like Exit does.
void RouteQuitRequestsTo(TForm* mainForm);
