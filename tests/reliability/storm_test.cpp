// Thousands of random user actions on the main window, each checked against an
// independent model of the chart: offscreen one action at a time, and under a real X
// server in bursts of real input sent while a cue of real length (45 ms) holds the
// window, so that the answers queue up and must come out in order. The seed is fixed,
// printed with every failure, and can be changed with QUIBRELLE_STORM_SEED.
#include "chartmodel.h"
#include "tapplication.h"
#include "tooloutput.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

#include <chrono>
#include <random>
#include <thread>

namespace {

enum class Action { ClickYes, ClickNo, ClickOk, Enter, Escape, Tab, Space, AltO, AltN, About };

const char *name(Action a)
{
    switch (a) {
    case Action::ClickYes: return "click Oui";
    case Action::ClickNo: return "click Non";
    case Action::ClickOk: return "click OK";
    case Action::Enter: return "Enter";
    case Action::Escape: return "Escape";
    case Action::Tab: return "Tab";
    case Action::Space: return "Space";
    case Action::AltO: return "Alt+O";
    case Action::AltN: return "Alt+N";
    case Action::About: return "menu A propos de";
    }
    return "?";
}

unsigned seed()
{
    const QByteArray given = qgetenv("QUIBRELLE_STORM_SEED");
    return given.isEmpty() ? 20240611u : given.toUInt();
}

} // namespace

class TestStorm : public QObject
{
    Q_OBJECT

    OpenWindow w;

    Shown shownNow(bool sampleColour) const
    {
        const TColor c = w.form->Label1->color();
        return {w.question(), sampleColour ? w.questionColor() : QColor(c.red, c.green, c.blue),
                w.form->BitBtn0->isVisible(), w.form->Label2->isVisible() && w.form->BitBtn3->isVisible(),
                w.clientSize()};
    }

    // The button a key sends its press to: the focused one for Enter and Space, else the
    // default button for Enter; Escape and the accelerators ignore focus.
    QAbstractButton *focusedButton() const
    {
        auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        return focused && focused->isVisible() ? focused : nullptr;
    }

    // What the model expects from `a`, given the focus the window has now.
    void predict(ChartModel &model, Action a, QAbstractButton *focused) const
    {
        const auto press = [&](QAbstractButton *b) {
            if (b == w.form->BitBtn1)
                model.yes();
            else if (b == w.form->BitBtn0)
                model.no();
            else if (b == w.form->BitBtn3)
                model.ok();
        };
        switch (a) {
        case Action::ClickYes: case Action::AltO: model.yes(); break;
        case Action::ClickNo: case Action::AltN: model.no(); break;
        case Action::Escape: model.escape(); break;
        case Action::ClickOk: if (model.panelShown()) model.ok(); break;
        case Action::Enter: press(focused ? focused : w.form->BitBtn1); break;
        case Action::Space: press(focused); break;
        case Action::Tab: break;
        case Action::About: model.about(); break;
        }
    }

    // Whether `a` would end the program: kept out of the storm, which would end with it.
    bool wouldClose(const ChartModel &model, Action a, QAbstractButton *focused) const
    {
        if (!model.closesOnNo())
            return false;
        switch (a) {
        case Action::ClickNo: case Action::AltN: return true;
        case Action::Escape: return model.closesOnEscape();
        case Action::Enter: case Action::Space: return focused == w.form->BitBtn0;
        default: return false;
        }
    }

    void perform(Action a)
    {
        switch (a) {
        case Action::ClickYes: w.click(w.form->BitBtn1); break;
        case Action::ClickNo: w.click(w.form->BitBtn0); break;
        case Action::ClickOk: w.click(w.form->BitBtn3); break;
        case Action::Enter: w.key(Qt::Key_Return); break;
        case Action::Escape: w.key(Qt::Key_Escape); break;
        case Action::Tab: w.key(Qt::Key_Tab); break;
        case Action::Space: w.key(Qt::Key_Space); break;
        case Action::AltO: w.key(Qt::Key_O, Qt::AltModifier); break;
        case Action::AltN: w.key(Qt::Key_N, Qt::AltModifier); break;
        case Action::About: w.chooseMenuItem(w.form->Aproposde1); break;
        }
    }

private slots:
    void init()
    {
        QVERIFY(w.open());
    }

    void cleanup() { w.form.reset(); }

    void offscreenStorm()
    {
        const unsigned s = seed();
        std::mt19937 random(s);
        std::uniform_int_distribution<int> pick(0, int(Action::About));
        ChartModel model;
        constexpr int actions = 3000;
        for (int i = 0; i < actions; ++i) {
            QAbstractButton *focused = focusedButton();
            Action a;
            do
                a = Action(pick(random));
            while (wouldClose(model, a, focused));
            const QString before = w.question();
            const int cuesBefore = model.cues();
            predict(model, a, focused);
            perform(a);
            const Shown expected = model.shown();
            const auto where = [&] {
                return QStringLiteral("seed %1, action %2 (%3): ").arg(s).arg(i).arg(QLatin1String(name(a)));
            };
            QVERIFY2(QTest::qWaitFor([&] { return w.cues.size() == model.cues(); }, 1000),
                     qPrintable(where() + QStringLiteral("%1 cues heard, %2 expected").arg(w.cues.size()).arg(model.cues())));
            if (model.cues() > cuesBefore)
                QVERIFY2(w.cues.last() == before, qPrintable(where() + QStringLiteral("the cue came after the move")));
            const Shown actual = shownNow(true);
            QVERIFY2(actual == expected,
                     qPrintable(where() + QStringLiteral("shows %1, model says %2").arg(describe(actual), describe(expected))));
        }
        // The storm ends with "Quitter": the program ends at once and nothing more is heard.
        const int heard = int(w.cues.size());
        QVERIFY2(loopEndsAfter([&] { w.chooseMenuItem(w.form->Quitter1); }), qPrintable(QStringLiteral("seed %1").arg(s)));
        QCOMPARE(int(w.cues.size()), heard);
    }

    // The case the queued storm first failed on: an accelerator followed at once by a
    // click. The accelerator's answer must come first, as it was given first.
    void acceleratorThenClickInOrder()
    {
        ChartModel model;
        w.key(Qt::Key_N, Qt::AltModifier);
        w.click(w.form->BitBtn1);
        model.no();
        model.yes();
        QTest::qWait(150); // past the press animation the toolkit would otherwise play
        QCOMPARE(describe(shownNow(false)), describe(model.shown()));
        QCOMPARE(int(w.cues.size()), model.cues());
    }

    // Real X input sent in bursts while each cue holds the window for 45 ms, as tick.wav
    // does: every answer must be taken in the order given, each at the step and with the
    // buttons current when its turn comes. Enter, Space and Tab depend on where focus
    // lands after a button hides, so they are left to the offscreen storm.
    void queuedStormOnX()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
        QList<Shown> heard; // what the window showed as each cue started
        w.form->setCue([&] {
            heard.append(shownNow(false));
            std::this_thread::sleep_for(std::chrono::milliseconds(45));
        });

        const unsigned s = seed();
        std::mt19937 random(s);
        const Action choices[] = {Action::ClickYes, Action::ClickYes, Action::ClickNo, Action::ClickNo,
                                  Action::ClickOk, Action::AltO, Action::AltN, Action::Escape};
        std::uniform_int_distribution<std::size_t> pick(0, std::size(choices) - 1);
        const auto centre = [](QWidget *b) { return b->mapToGlobal(b->rect().center()); };
        const QPoint yes = centre(w.form->BitBtn1), no = centre(w.form->BitBtn0), ok = centre(w.form->BitBtn3);

        ChartModel model;
        QList<Shown> expected;
        constexpr int bursts = 15, perBurst = 24;
        for (int b = 0; b < bursts; ++b) {
            if (b % 4 == 3) { // the panel, opened between bursts, where its menu can be seen
                w.chooseMenuItem(w.form->Aproposde1);
                model.about();
                QTRY_VERIFY(w.form->Label2->isVisible());
                // OK lies below the question box: until the X server has the taller
                // window, a click there falls outside it.
                QTRY_COMPARE(xWindowField(w.form.get(), QStringLiteral("Height")).toInt(), w.form->height());
            }
            QStringList command{QStringLiteral("xdotool")};
            QStringList names;
            for (int i = 0; i < perBurst; ++i) {
                Action a;
                do
                    a = choices[pick(random)];
                while (wouldClose(model, a, nullptr) || (a == Action::ClickOk && !model.panelShown()));
                const Shown before = model.shown();
                const int cues = model.cues();
                predict(model, a, nullptr);
                if (model.cues() > cues)
                    expected.append(before);
                names << QLatin1String(name(a));
                const auto at = [&](QPoint p) {
                    command << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
                            << QStringLiteral("click") << QStringLiteral("1");
                };
                switch (a) {
                case Action::ClickYes: at(yes); break;
                case Action::ClickNo: at(no); break;
                case Action::ClickOk: at(ok); break;
                case Action::AltO: command << QStringLiteral("key") << QStringLiteral("alt+o"); break;
                case Action::AltN: command << QStringLiteral("key") << QStringLiteral("alt+n"); break;
                default: command << QStringLiteral("key") << QStringLiteral("Escape"); break;
                }
            }
            toolOutput(command);
            const Shown want = model.shown();
            const QString where = QStringLiteral("seed %1, burst %2 (%3): ").arg(s).arg(b).arg(names.join(QStringLiteral(", ")));
            // Whatever is missing after the wait, the checks below name it.
            (void)QTest::qWaitFor([&] { return heard.size() >= expected.size() && shownNow(false) == want; }, 20000);
            QTest::qWait(250); // nothing may come late
            for (qsizetype i = 0; i < qMax(heard.size(), expected.size()); ++i)
                QVERIFY2(i < heard.size() && i < expected.size() && heard[i] == expected[i],
                         qPrintable(where + QStringLiteral("answer %1 started at %2, model says %3")
                                                .arg(i)
                                                .arg(i < heard.size() ? describe(heard[i]) : QStringLiteral("none"),
                                                     i < expected.size() ? describe(expected[i]) : QStringLiteral("none"))));
            const Shown actual = shownNow(true);
            QVERIFY2(actual == want, qPrintable(where + QStringLiteral("shows %1, model says %2").arg(describe(actual), describe(want))));
        }
        qInfo("%d answers queued behind 45 ms cues in %d bursts of real input", int(expected.size()), bursts);
    }

    void closingDropsQueuedInput_data()
    {
        // Each event of a burst is one of: y (click Oui), n (click Non), e (Enter),
        // o (Alt+O), a (Alt alone: the menu bar), d (Down), r (Return), c (Alt+F4: the
        // window manager closes the window, as its close box does).
        QTest::addColumn<QString>("burst");
        QTest::addColumn<int>("cues");   // the answers handled before the window closed
        QTest::addColumn<int>("step");   // where the chart stays
        QTest::newRow("no_at_fin") << QStringLiteral("yynyeoy") << 3 << 3;
        QTest::newRow("close_box") << QStringLiteral("ycyeoy") << 1 << 2;
        QTest::newRow("quitter_by_keyboard") << QStringLiteral("yadryeo") << 1 << 2;
    }

    // A burst of real input sent while the window is busy, with a close among it: what
    // comes after the close reaches no handler and plays no cue. The events are spaced
    // as a person's are: a key pressed again within a few milliseconds of its release
    // would be taken for auto-repeat and handled ahead of the clicks between.
    void closingDropsQueuedInput()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
        QFETCH(QString, burst);
        QFETCH(int, cues);
        QFETCH(int, step);
        int heard = 0;
        w.form->setCue([&] {
            ++heard;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        const auto centre = [](QWidget *b) { return b->mapToGlobal(b->rect().center()); };
        const QPoint yes = centre(w.form->BitBtn1), no = centre(w.form->BitBtn0);
        QStringList command{QStringLiteral("xdotool")};
        for (const QChar event : burst) {
            const auto at = [&](QPoint p) {
                command << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
                        << QStringLiteral("click") << QStringLiteral("1");
            };
            const auto key = [&](const char *k) { command << QStringLiteral("key") << QLatin1String(k); };
            switch (event.toLatin1()) {
            case 'y': at(yes); break;
            case 'n': at(no); break;
            case 'e': key("Return"); break;
            case 'o': key("alt+o"); break;
            case 'a': key("alt"); break;
            case 'd': key("Down"); break;
            case 'r': key("Return"); break;
            case 'c': key("alt+F4"); break;
            }
            command << QStringLiteral("sleep") << QStringLiteral("0.02");
        }
        // Sent while the test holds the loop, so that all of it is queued before the
        // first answer is handled.
        toolOutput(command);
        QVERIFY2(loopEndsAfter([] {}), "the program did not end");
        QTest::qWait(500); // nothing may come late
        QCOMPARE(heard, cues);
        QCOMPARE(CurrentStep, step);
        QVERIFY(!w.form->isVisible());
    }
};

int main(int argc, char *argv[])
{
    return runWindowTests<TestStorm>(argc, argv);
}

#include "storm_test.moc"
