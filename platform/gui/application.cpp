// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gui/application.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/gui/form.h"
#include "platform/gui/quitrequests.h"
#include "platform/gui/resourcestrings.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/failurereport.h"

TApplication* Application = nullptr;

namespace {

// What the toolkit has said while it starts, told only when the start fails; a bound keeps a
// chatty start from growing it.
constexpr qsizetype kStartMessagesBound = 64 * 1024;
std::mutex startMessagesLock;
QByteArray startMessages;
std::atomic<bool> toolkitStarting = true;

// One write; a failed one is not retried, as there is nowhere left to tell of it.
void WriteStandardError(const QByteArray& text) {
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, text.constData(), static_cast<std::size_t>(text.size()));
}

// NOTE: a toolkit that cannot bring up its platform (no display, say) ends with a fatal message
// and then aborts. That message, after the warnings that tell why, goes to standard error and
// the start ends as a failed one, status 1. A fatal message later is written before the
// toolkit aborts; every other message stays off the standard streams.
void HandleToolkitMessage(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (type != QtFatalMsg && !toolkitStarting)
        return;
    QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
    if (!line.endsWith('\n'))
        line += '\n';
    const std::lock_guard lock(startMessagesLock);
    if (!toolkitStarting) {
        WriteStandardError(line);
        return;
    }
    if (type != QtFatalMsg) {
        if (startMessages.size() < kStartMessagesBound)
            startMessages += line;
        return;
    }
    WriteStandardError(startMessages + line);
    std::_Exit(1);
}

// The toolkit is up: what it said while starting is dropped, and so is what it says from now on,
// but for a fatal message.
void ToolkitStarted() {
    const std::lock_guard lock(startMessagesLock);
    toolkitStarting = false;
    startMessages = QByteArray();
}

}  // namespace

void SilenceToolkitMessages() {
    qInstallMessageHandler(HandleToolkitMessage);
}

TApplication::TApplication(int argc, char** argv)
    : toolkitArgc_(argc > 0 ? 1 : 0),
      toolkitArgv_{argc > 0 ? argv[0] : nullptr, nullptr},
      qt_(QCoreApplication::instance()
              ? nullptr
              : std::make_unique<QApplication>(toolkitArgc_, toolkitArgv_)),
      dialogService_(std::make_unique<TQtDialogService>()) {
    ToolkitStarted();
    toolkitTranslator_ = InstallToolkitTranslator();
    LoadResourceStrings();
    Application = this;
}

TApplication::~TApplication() {
    // The application owns its forms and destroys them with itself, newest first.
    for (qsizetype i = registrations_.size() - 1; i >= 0; --i)
        delete registrations_[i].form;
    Application = nullptr;
}

void TApplication::Register(Registration registration) {
    registrations_.append(registration);
    if (createNow_)
        CreateRegistered(registrations_.last());
}

// Allocates the form, stores it into its variable before construction, constructs it and
// raises its create event; on failure destroys it and clears the variable.
void TApplication::CreateRegistered(Registration& registration) {
    void* memory = ::operator new(registration.size());
    *registration.reference = static_cast<TForm*>(memory);
    TForm* form = nullptr;
    try {
        form = registration.construct(memory);
    } catch (...) {
        ::operator delete(memory);
        *registration.reference = nullptr;
        throw;
    }
    try {
        form->DoCreate();
    } catch (...) {
        delete form;
        *registration.reference = nullptr;
        throw;
    }
    registration.form = form;
}

void TApplication::CreateForms() {
    createNow_ = true;
    for (Registration& registration : registrations_) {
        if (!registration.form)
            CreateRegistered(registration);
    }
    if (!registrations_.isEmpty())
        mainForm_ = registrations_.first().form;
}

void TApplication::Run() {
    CreateForms();
    if (!mainForm_)
        return;
    mainForm_->show();
    RouteQuitRequestsTo(mainForm_);
    if (!terminated_)
        QApplication::exec();
}

// NOTE: QCoreApplication::quit() would first ask every window to close, which the main window
// refuses (its close sequence is ours); exit() just ends the event loop.
void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        HandleException(failure);
    }
}

void TApplication::HandleException(const std::exception& failure) {
    ShowException(failure);
}

void TApplication::ShowException(const std::exception& failure) {
    const auto* known = dynamic_cast<const Exception*>(&failure);
    const QString message = known ? known->Message() : QString::fromUtf8(failure.what());
    if (dialogService_)
        dialogService_->ShowMessage(MessageBoxText(message));
}

void TApplication::SetDialogService(std::unique_ptr<TDialogService> service) {
    dialogService_ = std::move(service);
}
