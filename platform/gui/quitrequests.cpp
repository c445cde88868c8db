// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/quitrequests.h"

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <csignal>

#include "platform/gui/application.h"
#include "platform/gui/form.h"

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    (void)!write(g_pipe[1], &byte, 1);
}

}  // namespace

// NOTE: a signal handler may only write to a pipe; the request is carried out from the event
// loop. While a modal question is open the request is dropped: the user is being asked already.
void RouteQuitRequestsTo(TForm* mainForm) {
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, mainForm);
    QPointer<TForm> form(mainForm);
    QObject::connect(notifier, &QSocketNotifier::activated, mainForm, [form] {
        char bytes[16];
        while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (!form || QApplication::activeModalWidget() || !Application ||
            Application->Terminated()) {
            return;
        }
        Application->Dispatch([form] { form->Close(); });
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}
