// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QList>
#include <exception>
#include <functional>
#include <memory>

#include "platform/gui/dialogservice.h"
#include "platform/gui/translations.h"

class TForm;

// The one application object: registers forms, creates them when it runs, runs the event loop,
// ends it, and shows the failures that leave an event handler.
class TApplication {
  public:
    // Brings up Qt's application object unless one exists already. Only argument 0 reaches
    // it: the editor reads no command-line options, the toolkit's included.
    TApplication(int argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Runs the initialisation hook; there is none.
    void Initialize() {}

    // Queues the form class `T` and the variable to hold it; creates it at once when running.
    template <class T>
    void CreateForm(T*& reference) {
        Register({[]() -> std::size_t { return sizeof(T); },
                  [](void* memory) -> TForm* { return new (memory) T(); },
                  reinterpret_cast<TForm**>(&reference)});
    }

    // Creates the registered forms, shows the main form and runs the event loop until
    // Terminate(). A failure while the forms are created leaves this call.
    void Run();
    // The first half of Run(): creates the registered forms and makes the first the main form.
    void CreateForms();
    // Ends the event loop.
    void Terminate();

    TForm* MainForm() const { return mainForm_; }
    bool Terminated() const { return terminated_; }

    // Runs an event handler; a failure that leaves it goes to HandleException.
    void Dispatch(const std::function<void()>& handler);
    // Shows a failure in the failure box.
    void HandleException(const std::exception& failure);
    void ShowException(const std::exception& failure);

    TDialogService* DialogService() const { return dialogService_.get(); }
    void SetDialogService(std::unique_ptr<TDialogService> service);

  private:
    struct Registration {
        std::size_t (*size)();
        TForm* (*construct)(void* memory);
        TForm** reference;
        TForm* form = nullptr;
    };
    void Register(Registration registration);
    void CreateRegistered(Registration& registration);

    // NOTE: Qt keeps a reference to the count and the vector for the application's life, so
    // they are declared before it.
    int toolkitArgc_;
    char* toolkitArgv_[2];
    std::unique_ptr<QApplication> qt_;
    std::unique_ptr<QTranslator> toolkitTranslator_;
    std::unique_ptr<TDialogService> dialogService_;
    QList<Registration> registrations_;
    bool createNow_ = false;
    bool terminated_ = false;
    TForm* mainForm_ = nullptr;
};

// Keeps the toolkit's diagnostics off the standard streams: the editor writes nothing there but
// the report of a failed start. The one exception is the toolkit's fatal message: when it comes
// while the toolkit starts (no display to show the window on), it is written to standard error
// after what the toolkit said before it, and the process ends with status 1.
void SilenceToolkitMessages();

// The application object; null before it is made and after it is gone.
extern TApplication* Application;
