// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's main window brought up as the editor starts it, for the measuring runs.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// Tells when a widget's paint has been handled.
class PaintWaiter : public QObject {
  public:
    explicit PaintWaiter(QWidget* widget);
    ~PaintWaiter() override;

    // Forgets the paints seen so far.
    void Arm() { painted_ = false; }
    // Runs the event loop until a paint has been handled since Arm(); false after `timeoutMs`.
    bool Wait(int timeoutMs = 300000);
    // The widget's paints seen since this waiter was made.
    int Count() const { return count_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* widget_;
    QEventLoop* loop_ = nullptr;
    bool painted_ = false;
    int count_ = 0;
};

// Starts the editor as it starts itself (argument 0 in `folder`, so the settings file lands
// there, with a window of a usual size), runs `measure` with Form1 created, and tears it down.
// False when the start-up failed or `measure` did; the reason is on standard error.
bool RunInEditor(const QString& folder, const std::function<bool()>& measure);
