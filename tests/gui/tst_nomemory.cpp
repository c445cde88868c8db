// SPDX-License-Identifier: GPL-3.0-or-later
// Open, Paste and typing when memory runs out: this binary's own operator new fails large
// allocations once armed, so the text area's engine meets a real failure where it allocates.
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "formharness.h"
#include "platform/rtl/textlimit.h"
#include "tests/common/failures.h"
#include "tests/common/files.h"

namespace {

// While armed, allocations of at least `threshold` bytes (of exactly that many when `exact`) fail
// once `passes` of them went through.
struct Injector {
    bool armed = false;
    std::size_t threshold = 0;
    int passes = 0;
    bool exact = false;
    int seen = 0;
    int failed = 0;
};
Injector injector;

void Arm(std::size_t threshold, int passes, bool exact = false) {
    injector = Injector{true, threshold, passes, exact, 0, 0};
}

// Disarms; returns how many allocations failed while armed.
int Disarm() {
    injector.armed = false;
    return injector.failed;
}

void* Allocate(std::size_t size) {
    const bool sized = injector.exact ? size == injector.threshold : size >= injector.threshold;
    if (injector.armed && sized && injector.seen++ >= injector.passes) {
        ++injector.failed;
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

// A change of the text as a screen reader hears of it.
struct Heard {
    int position;
    QString removed;
    QString inserted;
};
std::vector<Heard> heard;
QObject* listenedTo = nullptr;

void Listen(QAccessibleEvent* event) {
    if (event->object() != listenedTo)
        return;
    if (event->type() == QAccessible::TextInserted) {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        heard.push_back({e->changePosition(), QString(), e->textInserted()});
    } else if (event->type() == QAccessible::TextRemoved) {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        heard.push_back({e->changePosition(), e->textRemoved(), QString()});
    } else if (event->type() == QAccessible::TextUpdated) {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        heard.push_back({e->changePosition(), e->textRemoved(), e->textInserted()});
    }
}

// A screen reader listening, as the platform tells of one, while this lives.
struct ScreenReader {
    ScreenReader() {
        heard.clear();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QAccessible::installUpdateHandler(Listen);
    }
    ~ScreenReader() {
        QAccessible::installUpdateHandler(nullptr);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        listenedTo = nullptr;
    }
};

// Lines enough that the engine's line tables also outgrow the threshold while they load.
QByteArray ManyLines(int count, const char* word) {
    QByteArray text;
    for (int line = 0; line < count; ++line)
        text += QByteArray(word) + ' ' + QByteArray::number(line) + " 行\n";
    return text;
}

// True when the engine draws a stand-in for a byte outside well-formed UTF-8 (the area drops
// those, see tst_memo).
bool MarksBrokenBytes(const TMemo* memo) {
    char drawn[16] = {};
    return memo->SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, "\xE6", drawn) > 0;
}

// Starts the editor with the unsaved text "before\nunsaved", the caret at 7, and `content` in a
// file of its folder that the next Open chooses; returns that file's path.
QString ReadyToOpen(EditorHarness& editor, const QByteArray& content) {
    editor.Start();
    const QString file = editor.Path(QStringLiteral("big.txt"));
    WriteFileBytes(file, content);
    editor.memo()->SetUtf8Text("before\nunsaved");
    editor.memo()->SetSelStart(7);
    editor.dialogs()->chosenFiles.enqueue(file);
    return file;
}

// File > Open with the load's large allocations failing once `passes` of them went through;
// true when one failed.
bool OpenRunsOut(int passes) {
    Arm(64 * 1024, passes);
    Form1->MenuItem3->trigger();
    return Disarm() > 0;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

// The array forms too: a sanitizer's run-time brings its own, which would bypass the injector.
void* operator new[](std::size_t size) {
    return ::operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return ::operator new(size, tag);
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

void operator delete[](void* block) noexcept {
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

class tst_NoMemory : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void openThatRunsOutKeepsEverything();
    void openThatRunsOutTellsTheScreenReaderNothing();
    void pasteThatRunsOutChangesNothing_data();
    void pasteThatRunsOutChangesNothing();
    void typingThatRunsOutChangesNothing();
    void editsStopAtTheLargestText();
};

// Every large allocation of a load, failed in turn, until the load goes through: each failure
// is the open failure with the system's words, and leaves text, caret, selection, history,
// path and the area's drawing of characters as they were.
void tst_NoMemory::openThatRunsOutKeepsEverything() {
    const QByteArray content = ManyLines(40000, "line");
    int failures = 0;
    for (int passes = 0;; ++passes) {
        QVERIFY2(passes < 64, "the load never went through");
        EditorHarness editor;
        const QString file = ReadyToOpen(editor, content);
        TMemo* memo = editor.memo();
        QTest::keyClicks(memo, QStringLiteral("work "));
        memo->SetSelStart(2);
        memo->SetSelLength(3);
        editor.fname() = QStringLiteral("/prev/file.txt");

        const bool failed = OpenRunsOut(passes);
        if (!failed) {
            QCOMPARE(memo->Text().toUtf8(), content);
            QCOMPARE(editor.fname(), file);
            QVERIFY(editor.dialogs()->shownMessages.isEmpty());
            break;
        }
        ++failures;
        QCOMPARE(editor.dialogs()->shownMessages, QList<QString>{OpenMessage(file, ENOMEM)});
        QCOMPARE(memo->Text(), QStringLiteral("before\nwork unsaved"));
        QCOMPARE(memo->SelStart(), 2);
        QCOMPARE(memo->SelLength(), 3);
        QCOMPARE(editor.fname(), QStringLiteral("/prev/file.txt"));
        QVERIFY(!MarksBrokenBytes(memo));
        Form1->MenuItem7->trigger();
        QCOMPARE(memo->Text(), QStringLiteral("before\nunsaved"));
        QTest::keyClicks(memo, QStringLiteral("x"));
        QCOMPARE(memo->TextLength(), 15);
    }
    QVERIFY2(failures >= 3, qPrintable(QString::number(failures)));
}

// The same with a screen reader listening: an Open that fails tells it of no change, and the
// next change is told against the text as it is; the Open that goes through tells of the text
// gone and the text come.
void tst_NoMemory::openThatRunsOutTellsTheScreenReaderNothing() {
    const ScreenReader listening;
    const QByteArray content = ManyLines(40000, "line");
    int failures = 0;
    for (int passes = 0;; ++passes) {
        QVERIFY2(passes < 64, "the load never went through");
        EditorHarness editor;
        ReadyToOpen(editor, content);
        TMemo* memo = editor.memo();
        QCoreApplication::processEvents();
        listenedTo = memo;
        heard.clear();

        const bool failed = OpenRunsOut(passes);
        QCoreApplication::processEvents();
        if (!failed) {
            QCOMPARE(int(heard.size()), 1);
            QCOMPARE(heard[0].position, 0);
            QCOMPARE(heard[0].removed, QStringLiteral("before\nunsaved"));
            QCOMPARE(heard[0].inserted.toUtf8(), content);
            break;
        }
        ++failures;
        QCOMPARE(int(heard.size()), 0);
        QTest::keyClicks(memo, QStringLiteral("x"));
        QCoreApplication::processEvents();
        QCOMPARE(int(heard.size()), 1);
        QCOMPARE(heard[0].position, 7);
        QCOMPARE(heard[0].inserted, QStringLiteral("x"));
        QCOMPARE(heard[0].removed, QString());
    }
    QVERIFY2(failures >= 3, qPrintable(QString::number(failures)));
}

// A paste that cannot get its memory leaves the text and shows nothing, and the area edits on:
// whether the failure comes before the engine is asked (no room for the text) or inside its
// edit (its history cannot keep a copy of the text, an allocation of exactly the text's size),
// which leaves the engine's document refusing edits.
void tst_NoMemory::pasteThatRunsOutChangesNothing_data() {
    QTest::addColumn<bool>("insideTheEdit");
    QTest::newRow("no room") << false;
    QTest::newRow("inside the edit") << true;
}

void tst_NoMemory::pasteThatRunsOutChangesNothing() {
    QFETCH(bool, insideTheEdit);
    EditorHarness editor;
    editor.Start();
    TMemo* memo = editor.memo();
    memo->SetUtf8Text("keep this");
    memo->SetSelStart(9);
    QTest::keyClicks(memo, QStringLiteral(" too"));
    memo->SetSelStart(5);
    memo->SetSelLength(4);
    const QByteArray pastedBytes = ManyLines(100000, "pasted");
    const QString pasted = QString::fromUtf8(pastedBytes);
    QGuiApplication::clipboard()->setText(pasted);

    if (insideTheEdit)
        Arm(std::size_t(pastedBytes.size()), 0, true);
    else
        Arm(1536 * 1024, 0);
    Form1->MenuItem11->trigger();
    QVERIFY(Disarm() > 0);
    QCOMPARE(memo->Text(), QStringLiteral("keep this too"));
    QVERIFY(editor.dialogs()->shownMessages.isEmpty());

    Form1->MenuItem11->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("keep ") + pasted + QStringLiteral(" too"));
    Form1->MenuItem7->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("keep this too"));
    QCOMPARE(memo->SelStart(), 5);
    QCOMPARE(memo->SelLength(), 4);
    Form1->MenuItem7->trigger();
    QCOMPARE(memo->Text(),
             insideTheEdit ? QStringLiteral("keep this too") : QStringLiteral("keep this"));
}

// Typed text that cannot get its memory (here an input method's long commit) goes nowhere, no
// failure leaves the event handler, and the area takes typing again afterwards.
void tst_NoMemory::typingThatRunsOutChangesNothing() {
    EditorHarness editor;
    editor.Start();
    TMemo* memo = editor.memo();
    memo->SetUtf8Text(ManyLines(1000, "typed"));
    const QString before = memo->Text();
    memo->SetSelStart(3);
    const QString committed = QStringLiteral("word ").repeated(80000);
    QInputMethodEvent commit;
    commit.setCommitString(committed);

    Arm(1024 * 1024, 0);
    QCoreApplication::sendEvent(memo, &commit);
    QVERIFY(Disarm() > 0);
    QCOMPARE(memo->Text(), before);
    QCOMPARE(memo->SelStart(), 3);

    QInputMethodEvent shortCommit;
    shortCommit.setCommitString(QStringLiteral("語"));
    QCoreApplication::sendEvent(memo, &shortCommit);
    QTest::keyClick(memo, Qt::Key_Q);
    QCOMPARE(memo->Text(), before.left(3) + QStringLiteral("語q") + before.mid(3));
}

// Paste and typing never take the text past the largest text the area holds: what would outgrow
// it goes nowhere, what still fits goes in, and Return and the caret keys still work there.
void tst_NoMemory::editsStopAtTheLargestText() {
    EditorHarness editor;
    editor.Start();
    TMemo* memo = editor.memo();
    memo->SetUtf8Text("0123456789");
    const ScopedLargestText largest(15);
    memo->SetSelStart(10);

    QGuiApplication::clipboard()->setText(QStringLiteral("abcdefg"));
    Form1->MenuItem11->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("0123456789"));
    QVERIFY(editor.dialogs()->shownMessages.isEmpty());
    QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
    Form1->MenuItem11->trigger();
    QCOMPARE(memo->Text(), QStringLiteral("0123456789ab"));

    QTest::keyClick(memo, Qt::Key_X);  // 13 bytes; typed text reserves 3 a character
    QTest::keyClick(memo, Qt::Key_Y);  // would need 13 + 3
    QCOMPARE(memo->Text(), QStringLiteral("0123456789abx"));
    QTest::keyClick(memo, Qt::Key_Left);
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->Text(), QStringLiteral("0123456789ab\nx"));
    QTest::keyClick(memo, Qt::Key_Backspace);
    QCOMPARE(memo->Text(), QStringLiteral("0123456789abx"));
    QCOMPARE(memo->SelStart(), 12);
}

QTEST_MAIN(tst_NoMemory)
#include "tst_nomemory.moc"
