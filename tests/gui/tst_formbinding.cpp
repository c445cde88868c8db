// SPDX-License-Identifier: GPL-3.0-or-later
// Handler names stored on a form bind only to the form's own slots with the event's parameters.
#include <QAction>
#include <QTest>

#include "platform/gui/form.h"
#include "platform/rtl/exception.h"

namespace {

// A form with one action and one handler of each kind, which stores `name` for `event`.
class BindingForm : public TForm {
    Q_OBJECT

  public:
    // OnClick is stored on the action and every other event on the form, as a dynamic property
    // named after the event. BindStoredHandlers then resolves the stored names and throws when a
    // name cannot be bound.
    BindingForm(const QString& event, const QString& name) {
        auto* item = new QAction(QStringLiteral("item"), this);
        QObject* holder = event == QLatin1String("OnClick") ? static_cast<QObject*>(item) : this;
        holder->setProperty(event.toLatin1().constData(), name);
        BindStoredHandlers();
    }

  public slots:
    // Three slot shapes: QObject* alone, QObject* with bool&, and QObject* with TCloseAction&.
    void Notify(QObject*) {}
    void Query(QObject*, bool&) {}
    void Closing(QObject*, TCloseAction&) {}

  signals:
    // A signal whose parameters fit OnCreate, showing that a signal is not taken as a handler.
    void Raised(QObject* Sender);
};

}  // namespace

class tst_FormBinding : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void storedNameBindsOnlyToMatchingSlot_data();
    void storedNameBindsOnlyToMatchingSlot();
};

void tst_FormBinding::storedNameBindsOnlyToMatchingSlot_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("binds");
    // Each event takes one shape: OnCreate and OnClick need a slot taking only QObject*,
    // OnCloseQuery adds bool&, and OnClose adds TCloseAction&. The stored name must equal a slot's
    // name exactly.
    const struct {
        const char* row;
        const char* event;
        const char* name;
        bool binds;
    } cases[] = {
        {"create", "OnCreate", "Notify", true},
        {"close query", "OnCloseQuery", "Query", true},
        {"close", "OnClose", "Closing", true},
        {"click", "OnClick", "Notify", true},
        {"no such method", "OnCreate", "Missing", false},
        {"create names a close-query handler", "OnCreate", "Query", false},
        {"close query names a notify handler", "OnCloseQuery", "Notify", false},
        {"close names a close-query handler", "OnClose", "Query", false},
        {"click names a close handler", "OnClick", "Closing", false},
        {"Qt's own signal with the parameters", "OnCreate", "destroyed", false},
        {"the form's own signal", "OnClick", "Raised", false},
        {"name with its parameter list", "OnCreate", "Notify(QObject*)", false},
        {"name with a trailing blank", "OnCreate", "Notify ", false},
        {"empty name", "OnClose", "", false},
    };
    for (const auto& c : cases) {
        QTest::newRow(c.row) << QString::fromLatin1(c.event) << QString::fromLatin1(c.name)
                             << c.binds;
    }
}

void tst_FormBinding::storedNameBindsOnlyToMatchingSlot() {
    QFETCH(QString, event);
    QFETCH(QString, name);
    QFETCH(bool, binds);
    // A name that cannot bind makes construction throw an exception of exactly class Exception.
    // Its message names the stored string, for example "Method Missing not found".
    try {
        BindingForm form(event, name);
        QVERIFY2(binds, "an unusable handler name was bound");
    } catch (const Exception& failure) {
        QVERIFY2(!binds, qPrintable(failure.Message()));
        QCOMPARE(QByteArray(failure.ClassName()), QByteArray("Exception"));
        QCOMPARE(failure.Message(), QStringLiteral("Method %1 not found").arg(name));
    }
}

QTEST_MAIN(tst_FormBinding)
#include "tst_formbinding.moc"
