// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/keyrun.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench/editorstart.h"
#include "mainwindow/unit1.h"

namespace {

constexpr int kKeyPaintWaitMs = 5000;
// A caret period that never fires during a run and that nothing else uses, so that the engine's
// blink timer can be told from the others. The dispatcher rounds long periods, hence a floor.
constexpr int kParkedCaretPeriodMs = 1000000;
constexpr int kParkedFloorMs = 900000;
// The event loop runs this long after the caret moved before idle time is counted.
constexpr int kIdleSettleMs = 1000;

qint64 CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Cost {
    qint64 wallNs = 0;
    qint64 cpuNs = 0;
};

struct KeyKind {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// One round: type, move back over it, break the line there, join it again, undo the join.
constexpr KeyKind kRound[] = {
    {"letter", Qt::Key_X, Qt::NoModifier},      {"Left", Qt::Key_Left, Qt::NoModifier},
    {"Return", Qt::Key_Return, Qt::NoModifier}, {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
};
constexpr int kKinds = int(std::size(kRound));

// Runs `action`, then the event loop until the text area's paint after it is done.
template <typename Action>
Cost Timed(PaintWaiter* waiter, int* unpainted, Action action) {
    waiter->Arm();
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = CpuNs();
    action();
    if (!waiter->Wait(kKeyPaintWaitMs))
        ++*unpainted;
    return {wall.nsecsElapsed(), CpuNs() - cpu};
}

double Ms(qint64 ns) {
    return double(ns) / 1e6;
}

qint64 Median(QList<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// Finds the engine's own timer object by the timer events it gets: the caret blink is a
// timer of that object, and a timer event sent to it is one blink.
class BlinkDriver : public QObject {
  public:
    explicit BlinkDriver(TMemo* memo) : memo_(memo) {}

    // True once the engine's blink timer is known and parked at a period that never fires.
    bool Find() {
        ownPeriodMs_ = int(memo_->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD));
        qApp->installEventFilter(this);
        memo_->SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, 5);
        QElapsedTimer waited;
        waited.start();
        while (!engine_ && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        qApp->removeEventFilter(this);
        return Park();
    }

    // Lets the blink timer run at the engine's own period, as it does for a user.
    void Release() { memo_->SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, ownPeriodMs_); }

    // Stops the blink timer from firing by itself; false when it is not to be found. The engine
    // starts a new timer at every period change.
    bool Park() {
        memo_->SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, kParkedCaretPeriodMs);
        timerId_ = 0;
        if (!engine_)
            return false;
        for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(engine_)) {
            if (timer.interval >= kParkedFloorMs)
                timerId_ = timer.timerId;
        }
        return timerId_ != 0;
    }

    // One blink, as the engine's timer gives it.
    void Blink() {
        QTimerEvent tick(timerId_);
        QCoreApplication::sendEvent(engine_, &tick);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && !engine_ &&
            qstrcmp(watched->metaObject()->className(), "QsciScintillaQt") == 0) {
            engine_ = watched;
        }
        return false;
    }

  private:
    TMemo* memo_;
    QObject* engine_ = nullptr;
    int timerId_ = 0;
    int ownPeriodMs_ = 500;
};

// Runs the application's own event loop for `ms` with nothing to do but what the editor does by
// itself (the caret blink above all) and prints the CPU time it took per second and the paints
// of the text area per second. False when the blink timer could not be parked again.
bool MeasureIdle(const char* place, BlinkDriver* blinks, const PaintWaiter& waiter, int ms) {
    const auto runLoop = [](int loopMs) {
        QEventLoop loop;
        QTimer::singleShot(loopMs, &loop, &QEventLoop::quit);
        loop.exec();
    };
    blinks->Release();
    runLoop(kIdleSettleMs);
    const int paintsBefore = waiter.Count();
    QElapsedTimer wall;
    wall.start();
    const qint64 cpu = CpuNs();
    runLoop(ms);
    const double cpuMs = Ms(CpuNs() - cpu);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const bool parked = blinks->Park();
    std::printf("  %-7s %-10s %4.0fs %9.2f ms CPU per s, %.1f paints per s%s\n", place, "idle",
                seconds, cpuMs / seconds, double(waiter.Count() - paintsBefore) / seconds,
                parked ? "" : "  (blink timer lost)");
    return parked;
}

struct Place {
    const char* name;
    int index;  // UTF-16 index the caret is put at
};

void PrintCostRow(const char* place, const char* what, const QList<Cost>& costs, int unpainted) {
    QList<qint64> cpu, wall;
    for (const Cost& cost : costs) {
        cpu.append(cost.cpuNs);
        wall.append(cost.wallNs);
    }
    std::printf("  %-7s %-10s %4lld %9.2f %9.2f %9.2f %9.2f%s\n", place, what,
                static_cast<long long>(costs.size()), Ms(Median(cpu)),
                Ms(*std::max_element(cpu.begin(), cpu.end())), Ms(Median(wall)),
                Ms(*std::max_element(wall.begin(), wall.end())),
                unpainted ? "  (some never painted)" : "");
}

bool MeasureKeys(const QString& input, const KeyRunOptions& options) {
    Form1->show();
    Form1->activateWindow();
    if (!QTest::qWaitForWindowActive(Form1)) {
        std::fputs("fude_keybench: the window never became active\n", stderr);
        return false;
    }
    TMemo* memo = Form1->Memo1;
    memo->setFocus();
    PaintWaiter waiter(memo->viewport());
    QCoreApplication::processEvents();

    int unpainted = 0;
    const Cost load = Timed(&waiter, &unpainted, [&] {
        memo->Lines()->LoadFromFile(input);
        memo->SetSelLength(0);
        memo->SetSelStart(0);
    });
    if (unpainted) {
        std::fputs("fude_keybench: the loaded text was never painted\n", stderr);
        return false;
    }
    std::printf("  open: %.0f ms (CPU %.0f ms), %d lines, %d UTF-16 units\n", Ms(load.wallNs),
                Ms(load.cpuNs), memo->Lines()->Count(), memo->TextLength());

    BlinkDriver blinks(memo);
    bool canBlink = blinks.Find();
    if (!canBlink)
        std::fputs("  (the engine's caret blink timer was not found; no blink figures)\n", stdout);

    std::printf("  %-7s %-10s %4s %9s %9s %9s %9s\n", "place", "key", "n", "CPU med", "CPU max",
                "wall med", "wall max");
    const int length = memo->TextLength();
    const Place places[] = {{"start", 0}, {"middle", length / 2}, {"end", length}};
    for (const Place& place : places) {
        unpainted = 0;
        Timed(&waiter, &unpainted, [&] { memo->SetSelStart(place.index); });
        // Idle time and blinks first, while the caret's line is the text's own: the key rounds
        // below leave line breaks behind.
        if (options.idleS > 0)
            canBlink = MeasureIdle(place.name, &blinks, waiter, int(options.idleS * 1000));
        if (canBlink && options.blinks > 0) {
            QList<Cost> blinkCosts;
            int blinkUnpainted = 0;
            for (int blink = 0; blink < options.blinks; ++blink)
                blinkCosts.append(Timed(&waiter, &blinkUnpainted, [&] { blinks.Blink(); }));
            PrintCostRow(place.name, "blink", blinkCosts, blinkUnpainted);
        }
        QList<Cost> costs[kKinds];
        int kindUnpainted[kKinds] = {};
        QElapsedTimer spent;
        spent.start();
        for (int round = 0; round < options.keys; ++round) {
            if (round >= 3 && double(spent.elapsed()) / 1000.0 > options.budgetS * kKinds)
                break;
            for (int kind = 0; kind < kKinds; ++kind) {
                costs[kind].append(Timed(&waiter, &kindUnpainted[kind], [&] {
                    QTest::keyClick(memo, kRound[kind].key, kRound[kind].modifiers);
                }));
            }
        }
        // The first letter pays for the jump's one-off work (the engine moves its gap there).
        if (!costs[0].isEmpty()) {
            PrintCostRow(place.name, "1st key", {costs[0].front()}, 0);
            costs[0].removeFirst();
        }
        for (int kind = 0; kind < kKinds; ++kind) {
            if (!costs[kind].isEmpty())
                PrintCostRow(place.name, kRound[kind].name, costs[kind], kindUnpainted[kind]);
        }
        std::fflush(stdout);
    }
    return true;
}

}  // namespace

int RunKeyMeasurement(const QString& folder, const QString& input, const KeyRunOptions& options) {
    return RunInEditor(folder, [&] { return MeasureKeys(input, options); }) ? 0 : 1;
}
