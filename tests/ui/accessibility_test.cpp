// The window as assistive technology reads it through Qt's accessibility interfaces:
// every control's role and name, the question as the answer buttons' description, and
// the events that tell a screen reader the question has changed.

#include "cp1252.h"
#include "expected_chart.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTest>

#include <vector>

namespace {

struct Heard {
    QObject *object;
    QAccessible::Event type;
};

// What the platform's accessibility bridge would have been sent.
std::vector<Heard> heard;

void record(QAccessibleEvent *event)
{
    heard.push_back({event->object(), event->type()});
}

int count(QObject *object, QAccessible::Event type)
{
    int n = 0;
    for (const Heard &h : heard)
        n += h.object == object && h.type == type;
    return n;
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The menu bar's entries and each drop-down's items, as children of their interfaces.
QAccessibleInterface *childNamed(QAccessibleInterface *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface *child = parent->child(i); child && child->text(QAccessible::Name) == name)
            return child;
    return nullptr;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    OpenWindow w;

    QObject *control(const QString &name) const
    {
        return name == QLatin1String("TForm1") ? static_cast<QObject *>(w.form.get())
                                               : w.form->findChild<QObject *>(name);
    }

private slots:
    void initTestCase() { QAccessible::installUpdateHandler(record); }
    void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }

    void init()
    {
        QVERIFY(w.open());
        heard.clear();
    }
    void cleanup() { w.form.reset(); }

    void controlsAtStart_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        const QString question = fromCp1252(expected::kInitial);
        QTest::newRow("window") << "TForm1" << int(QAccessible::Window) << "Quibrelle 3.0" << true;
        QTest::newRow("question box") << "Label1" << int(QAccessible::StaticText) << question << true;
        QTest::newRow("Yes") << "BitBtn1" << int(QAccessible::PushButton) << "Oui" << true;
        QTest::newRow("No") << "BitBtn0" << int(QAccessible::PushButton) << "Non" << true;
        QTest::newRow("About panel") << "Label2" << int(QAccessible::StaticText) << "" << false;
        QTest::newRow("OK") << "BitBtn3" << int(QAccessible::PushButton) << "OK" << false;
        QTest::newRow("menu bar") << "MainMenu1" << int(QAccessible::MenuBar) << "" << true;
    }
    void controlsAtStart()
    {
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        QAccessibleInterface *iface = accessible(control(object));
        QVERIFY(iface && iface->isValid());
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(!iface->state().invisible, shown);
    }

    void menuEntries_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::newRow("Menu") << QStringList{"Menu"};
        QTest::newRow("Quitter") << QStringList{"Menu", "Quitter"};
        QTest::newRow("A propos de") << QStringList{"Menu", "A propos de"};
    }
    void menuEntries()
    {
        QFETCH(QStringList, path);
        // The bar holds the entry "Menu"; its items belong to the drop-down it opens.
        QAccessibleInterface *entry = childNamed(accessible(w.form->MainMenu1), path.first());
        QVERIFY2(entry, "no entry \"Menu\" on the menu bar");
        QCOMPARE(entry->role(), QAccessible::MenuItem);
        if (path.size() == 2) {
            QAccessibleInterface *item = childNamed(accessible(w.form->Menu1), path.last());
            QVERIFY2(item, qPrintable("no item \"" + path.last() + "\" in the drop-down"));
            QCOMPARE(item->role(), QAccessible::MenuItem);
            QVERIFY(item->actionInterface() && item->actionInterface()->actionNames().contains(
                                                   QAccessibleActionInterface::pressAction()));
        }
    }

    void questionReachesAssistiveTechnology_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("step"); // 0: the text the window opens with
        QTest::newRow("at start") << "" << 0;
        QTest::newRow("Yes: a notice") << "Y" << 2;
        QTest::newRow("No: a question") << "N" << 4;
        QTest::newRow("three lines, accented") << "NY" << 5;
        QTest::newRow("back at the start") << "YYY" << 1;
    }
    void questionReachesAssistiveTechnology()
    {
        QFETCH(QString, answers);
        QFETCH(int, step);
        for (const QChar answer : answers)
            w.click(answer == u'Y' ? static_cast<QAbstractButton *>(w.form->BitBtn1) : w.form->BitBtn0);
        const QString question =
            fromCp1252(step == 0 ? expected::kInitial : expected::kStepText[std::size_t(step)]);
        QCOMPARE(w.question(), question);

        QCOMPARE(accessible(w.form->Label1)->text(QAccessible::Name), question);
        // A reader that had not yet come to the focused button reads it first with the text
        // the focus came with (the real Orca test hears that); every read after it is current.
        if (QWidget *focused = w.form->focusWidget())
            accessible(focused)->text(QAccessible::Description);
        QCOMPARE(accessible(w.form->BitBtn1)->text(QAccessible::Description), question);
        QCOMPARE(accessible(w.form->BitBtn0)->text(QAccessible::Description), question);
        QCOMPARE(accessible(w.form->BitBtn1)->text(QAccessible::Name), QStringLiteral("Oui"));
    }

    // Qt hands events on only while a desktop's accessibility bridge listens; with-a11y-bus
    // provides one, Qt's offscreen platform has none.
    void changeIsAnnounced_data() { questionReachesAssistiveTechnology_data(); }
    void changeIsAnnounced()
    {
        QFETCH(QString, answers);
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("Qt's offscreen platform hands accessibility events to no bridge");
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000)) {
            // Under with-a11y-bus, or in CI, a bridge must listen: its absence is a fault.
            if (qEnvironmentVariableIsSet("QUIBRELLE_A11Y_SESSION") || qEnvironmentVariable("CI") == u"true")
                QFAIL("no accessibility bridge became active on the AT-SPI bus");
            QSKIP("no accessibility bridge listens here: run under tests/ui/with-a11y-bus");
        }
        heard.clear();
        for (const QChar answer : answers)
            w.click(answer == u'Y' ? static_cast<QAbstractButton *>(w.form->BitBtn1) : w.form->BitBtn0);
        const int moves = int(answers.size());
        QCOMPARE(count(w.form->Label1, QAccessible::NameChanged), moves);
        // The buttons' descriptions change without an event of Qt's own: the window tells a
        // screen reader the new text once, itself, and a second event would be read twice.
        QCOMPARE(count(w.form->BitBtn1, QAccessible::DescriptionChanged), 0);
        QCOMPARE(count(w.form->BitBtn0, QAccessible::DescriptionChanged), 0);
    }

    void noButtonLeavesTheTreeWhileHidden()
    {
        w.click(w.form->BitBtn1);
        QVERIFY(accessible(w.form->BitBtn0)->state().invisible);
        w.click(w.form->BitBtn1);
        QVERIFY(!accessible(w.form->BitBtn0)->state().invisible);
    }

    void aboutPanelReadsItsText()
    {
        w.chooseMenuItem(w.form->Aproposde1);
        QAccessibleInterface *panel = accessible(w.form->Label2);
        QTRY_VERIFY(!panel->state().invisible);
        QVERIFY(panel->text(QAccessible::Name).startsWith(QStringLiteral("Quibrelle")));
        QVERIFY(panel->text(QAccessible::Name).contains(QStringLiteral("\nMai 2006\nVersion 3.0\n")));
        QVERIFY(!accessible(w.form->BitBtn3)->state().invisible);
        // OK, which takes the focus, is heard with the panel's text.
        QCOMPARE(accessible(w.form->BitBtn3)->text(QAccessible::Description), panel->text(QAccessible::Name));
    }
};

QUIET_TEST_MAIN(TestAccessibility)
#include "accessibility_test.moc"
