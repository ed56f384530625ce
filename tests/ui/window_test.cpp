// The main window as a player meets it: what it shows at start, every path of one pass by
// mouse and by keyboard, the keys of a dialog, answers queued behind a playing cue, the
// fixed size, the menu and the About panel, every way to quit, and the texts at any scale.

#include "cp1252.h"
#include "expected_chart.h"
#include "tapplication.h"
#include "tlabel.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <thread>

namespace {

// Yellow is the question's colour at the start and again after starting over, white its colour
// after a first answer, and aqua the background of the About text. The pixel checks compare
// exactly, so the values must match what is painted.
const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kAqua(0, 255, 255);

// The opening wording has its own constant. It is what the window shows before any answer, while a
// chart that has come back to step 1 is compared with stepText(1).
QString initialText()
{
    return fromCp1252(expected::kInitial);
}

// The step is used directly as an index with no range check, so callers must pass a step that the
// table holds. The loops over the table in this file start at 1 and leave entry 0 out.
QString stepText(std::int32_t step)
{
    return fromCp1252(expected::kStepText[static_cast<std::size_t>(step)]);
}

// Looks up the row that says what one answer does at one step. 'Y' searches the Yes table and any
// other character the No table; the first row with that step wins, and null means the table has no
// such move.
const expected::Row *expectedMove(char answer, std::int32_t step)
{
    // The lambda is generic so that it accepts either table whatever its type. The return type is
    // spelled out because a row pointer and nullptr would otherwise be deduced as different types.
    const auto find = [step](const auto &table) -> const expected::Row * {
        for (const expected::Row &row : table)
            if (row.step == step)
                return &row;
        return nullptr;
    };
    return answer == 'Y' ? find(expected::kYes) : find(expected::kNo);
}

// The two ways a test can give the same answer, so that one test body serves both mouse and
// keyboard rows.
enum class Input { Mouse, Keys };

} // namespace

// Lets Input travel as a test data column through addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Input)

class TestWindow : public QObject
{
    Q_OBJECT

    OpenWindow w;

    // Gives one answer by the chosen means; any character but 'Y' counts as No. The keyboard way
    // relies on Enter reaching Oui, so the focus must not be on another button, and on the About
    // panel being closed, since Escape would close the panel instead of answering.
    void answer(Input input, char yesOrNo)
    {
        if (input == Input::Mouse)
            w.click(yesOrNo == 'Y' ? static_cast<QAbstractButton *>(w.form->BitBtn1) : w.form->BitBtn0);
        else
            w.key(yesOrNo == 'Y' ? Qt::Key_Return : Qt::Key_Escape);
    }

private slots:
    // Qt Test calls this before every test function and every data row, so each row starts from a
    // newly opened window at the opening question. If the check fails, the row's body isn't run.
    void init()
    {
        QVERIFY(w.open());
    }

    // Runs after each row, also after a failed one, so the old window is gone before init opens
    // the next.
    void cleanup() { w.form.reset(); }

    void atStart()
    {
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Quibrelle 3.0"));
        QCOMPARE(w.clientSize(), QSize(377, 145));
        QCOMPARE(w.question(), QStringLiteral("Est-ce que ce foutu machin fonctionne ?"));
        QCOMPARE(w.questionColor(), kYellow);
        QCOMPARE(w.form->BitBtn1->text(), QStringLiteral("&Oui"));
        QCOMPARE(w.form->BitBtn0->text(), QStringLiteral("&Non"));
        QVERIFY(w.form->BitBtn1->isVisible() && w.form->BitBtn0->isVisible());
        QCOMPARE(w.form->BitBtn1->geometry(), QRect(96, 96, 75, 25));
        QCOMPARE(w.form->BitBtn0->geometry(), QRect(200, 96, 75, 25));
        QVERIFY(!w.form->Label2->isVisible() && !w.form->BitBtn3->isVisible());
        // Offscreen places the frame where it is asked to; a real desktop is checked under X.
        QCOMPARE(w.form->pos(), QPoint(338, 277));
        // A cue belongs to an answer, so opening the window must not have played one.
        QVERIFY(w.cues.isEmpty());
    }

    // Each path spells out the answers from step 1 up to "Fin", and one more Yes is added to start
    // over. For "untouched", "YY" goes from step 1 to 2 and from 2 to 3, and the added Yes goes
    // from 3 back to 1.
    void everyPathOfOnePass_data()
    {
        QTest::addColumn<Input>("input");
        QTest::addColumn<QString>("answers"); // from step 1 to "Fin", then Yes starts over
        const std::pair<const char *, const char *> paths[] = {
            {"untouched", "YY"},
            {"fiddled_dumber_fixed_lucky", "NYYYYY"},
            {"fiddled_dumber_unfixable_resign", "NYYYNYYY"},
            {"fiddled_dumber_unfixable_fired", "NYYYNYNY"},
            {"fiddled_keep_quiet", "NYNY"},
            {"subordinate_scapegoat", "NNYY"},
            {"tempt_fate_culprit_scapegoat", "NNNYYY"},
            {"tempt_fate_bin", "NNNNY"},
            {"no_culprit_fixed_lucky", "NNNYNYY"},
            {"no_culprit_unfixable_resign", "NNNYNNYYY"},
            {"no_culprit_unfixable_fired", "NNNYNNYNY"},
        };
        // Each of the 11 paths gives a mouse row and a keyboard row, 22 in all.
        for (const auto &[name, answers] : paths) {
            QTest::addRow("mouse_%s", name) << Input::Mouse << QString::fromLatin1(answers) + 'Y';
            QTest::addRow("keys_%s", name) << Input::Keys << QString::fromLatin1(answers) + 'Y';
        }
    }

    // Walks the chart beside the window: step, colour and noShown hold what the tables predict,
    // and after each answer the window must agree with them. The walk has to start with the values
    // of a newly opened window, because the tables describe moves, not whole states.
    void everyPathOfOnePass()
    {
        QFETCH(Input, input);
        QFETCH(QString, answers);
        std::int32_t step = 1;
        QColor colour = kYellow;
        bool noShown = true;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            const char yesOrNo = answers[i].toLatin1();
            const expected::Row *move = expectedMove(yesOrNo, step);
            // Stops the row when the tables have no such move, before the null pointer would be
            // read below.
            QVERIFY2(move, qPrintable(QStringLiteral("no %1 at step %2").arg(yesOrNo).arg(step)));
            // Read before the answer is given, because the cue is expected to have been played
            // while this text was still showing.
            const QString before = w.question();
            answer(input, yesOrNo);
            QCOMPARE(w.cues.size(), i + 1); // one cue per answer, played before the move
            QCOMPARE(w.cues.last(), before);
            step = move->next;
            // A row without a colour, or with No::Keep, leaves things as they were. The expected
            // colour and visibility must therefore be carried from one answer to the next and not
            // reset at each step.
            if (move->color)
                colour = QColor(move->color->red, move->color->green, move->color->blue);
            if (move->noButton != expected::No::Keep)
                noShown = move->noButton == expected::No::Show;
            QCOMPARE(w.question(), stepText(step));
            QCOMPARE(w.questionColor(), colour);
            QCOMPARE(w.form->BitBtn0->isVisible(), noShown);
            QCOMPARE(w.clientSize(), QSize(377, 145));
        }
        QCOMPARE(w.cues.size(), answers.size());
        QCOMPARE(step, 1); // the final Yes at "Fin" started over
        QCOMPARE(w.questionColor(), kYellow);
    }

    void noAtTheEndEndsTheProgram_data()
    {
        QTest::addColumn<Input>("input");
        QTest::newRow("mouse") << Input::Mouse;
        QTest::newRow("keys") << Input::Keys;
    }

    // Two Yes answers lead from step 1 through 2 to 3, the end, where No closes the program
    // instead of moving on. The last answer is given inside loopEndsAfter, because the end of the
    // message loop is what is being checked.
    void noAtTheEndEndsTheProgram()
    {
        QFETCH(Input, input);
        answer(input, 'Y');
        answer(input, 'Y');
        QCOMPARE(w.question(), stepText(3));
        QVERIFY(loopEndsAfter([&] { answer(input, 'N'); }));
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.cues.size(), 3); // the closing answer is heard too
    }

    // Starting from the opening question, step 2 means that Yes was pressed and step 4 that No
    // was. Two presses of Yes give step 3.
    void keyboard_data()
    {
        QTest::addColumn<QList<int>>("keys"); // key codes, modifiers or'ed in
        QTest::addColumn<int>("step");
        const int alt = int(Qt::AltModifier);
        QTest::newRow("enter_presses_focused_yes") << QList<int>{Qt::Key_Return} << 2;
        QTest::newRow("keypad_enter") << QList<int>{Qt::Key_Enter | int(Qt::KeypadModifier)} << 2;
        QTest::newRow("space_presses_focused_yes") << QList<int>{Qt::Key_Space} << 2;
        QTest::newRow("tab_then_enter_presses_no") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 4;
        QTest::newRow("tab_then_space_presses_no") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 4;
        // With the panel closed Tab has just two buttons to visit, so the second Tab is back on
        // Oui and Enter gives step 2, not 4.
        QTest::newRow("tab_tab_returns_to_yes") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << 2;
        QTest::newRow("escape_presses_no") << QList<int>{Qt::Key_Escape} << 4;
        QTest::newRow("escape_with_focus_on_yes") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Escape} << 4;
        QTest::newRow("alt_o") << QList<int>{Qt::Key_O | alt} << 2;
        QTest::newRow("alt_n") << QList<int>{Qt::Key_N | alt} << 4;
        // The first Enter leads to step 2, where Non is hidden. Escape and Alt+N then have no
        // button to press, so the chart must stay at 2.
        QTest::newRow("escape_at_notice_does_nothing") << QList<int>{Qt::Key_Return, Qt::Key_Escape} << 2;
        QTest::newRow("alt_n_at_notice_does_nothing") << QList<int>{Qt::Key_Return, Qt::Key_N | alt} << 2;
        QTest::newRow("alt_o_at_notice") << QList<int>{Qt::Key_Return, Qt::Key_O | alt} << 3;
    }

    void keyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, step);
        // Splits each code with the modifier mask: Alt+O is stored as Key_O with the Alt bit set,
        // and is sent as Key_O plus AltModifier.
        for (const int k : keys)
            w.key(k & ~int(Qt::KeyboardModifierMask), Qt::KeyboardModifiers(k & int(Qt::KeyboardModifierMask)));
        QTRY_COMPARE(w.question(), stepText(step));
        // And nothing follows: Qt's own accelerator press would land about 100 ms later.
        QTest::qWait(150);
        QCOMPARE(w.question(), stepText(step));
    }

    // With no button focused the keys reach the window itself; Enter and Escape held
    // with Ctrl, Shift or Alt belong to other shortcuts and answer nothing.
    void keysWithoutFocus_data()
    {
        // The keypad flag is a modifier bit too, yet keypad Enter must count as plain Enter.
        // Adding Ctrl to it must stop it from answering, which is why both combinations have a
        // row.
        QTest::addColumn<int>("key"); // key code, modifiers or'ed in
        QTest::addColumn<int>("step"); // 0: still the opening question
        const int keypad = int(Qt::KeypadModifier);
        QTest::newRow("enter_presses_yes") << int(Qt::Key_Return) << 2;
        QTest::newRow("keypad_enter_presses_yes") << (Qt::Key_Enter | keypad) << 2;
        QTest::newRow("escape_presses_no") << int(Qt::Key_Escape) << 4;
        QTest::newRow("ctrl_enter") << (Qt::Key_Return | int(Qt::ControlModifier)) << 0;
        QTest::newRow("shift_enter") << (Qt::Key_Return | int(Qt::ShiftModifier)) << 0;
        QTest::newRow("alt_enter") << (Qt::Key_Return | int(Qt::AltModifier)) << 0;
        QTest::newRow("ctrl_keypad_enter") << (Qt::Key_Enter | keypad | int(Qt::ControlModifier)) << 0;
        QTest::newRow("shift_escape") << (Qt::Key_Escape | int(Qt::ShiftModifier)) << 0;
        QTest::newRow("ctrl_escape") << (Qt::Key_Escape | int(Qt::ControlModifier)) << 0;
    }

    void keysWithoutFocus()
    {
        QFETCH(int, key);
        QFETCH(int, step);
        // Focusing Non first ensures that the form has a focus widget to clear on the next line.
        // It also makes the Enter rows stricter: Yes must be pressed although Non was the last
        // button focused.
        w.form->BitBtn0->setFocus();
        w.form->focusWidget()->clearFocus();
        QCOMPARE(QApplication::focusWidget(), nullptr);
        w.key(key & ~int(Qt::KeyboardModifierMask), Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
        QCOMPARE(w.question(), step == 0 ? initialText() : stepText(step));
        // A key that answers nothing must play no cue either. Checking only the text would miss a
        // cue played without a move.
        QCOMPARE(w.cues.size(), step == 0 ? 0 : 1);
    }

    // Yes at step 1 leads to step 2 and hides Non. The click aimed at the hidden button must then
    // neither move the chart nor play a cue, so the count stays at the one cue of the first
    // answer.
    void hiddenNoTakesNoClick()
    {
        w.click(w.form->BitBtn1);
        QVERIFY(!w.form->BitBtn0->isVisible());
        w.click(w.form->BitBtn0);
        QCOMPARE(w.question(), stepText(2));
        QCOMPARE(w.cues.size(), 1);
    }

    void answersQueuedBehindTheCueComeAfterIt()
    {
        // The first cue blocks the thread, as the real one does; two more clicks arrive
        // meanwhile and must be handled afterwards, in order, each at its own step.
        bool queued = false;
        // This cue stands in for the fixture's own, so it has to record the question itself for
        // the checks on cues below.
        w.form->setCue([&] {
            w.cues.append(w.question());
            // Only the first cue posts a click. Without the flag the queued answer's cue would
            // post another one, and the chart would run on past step 3.
            if (!queued) {
                queued = true;
                // The centre of Oui in window coordinates, because the events go to the platform
                // window and Qt finds the button under the point.
                const QPoint yes = w.form->BitBtn1->mapTo(w.form.get(), w.form->BitBtn1->rect().center());
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    // The last state in a mouse event is the one after it: the left button is held
                    // after the press, and none after the release.
                    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
                    // Posting puts the event in the queue and returns at once, whereas sending
                    // would handle it inside the cue. The queue takes ownership of the event, so
                    // it must be allocated with new and not deleted here.
                    QCoreApplication::postEvent(w.form->windowHandle(),
                                                new QMouseEvent(type, yes, w.form->mapToGlobal(yes), Qt::LeftButton,
                                                                held, Qt::NoModifier));
                }
            }
            // Sleeping keeps the thread busy without running the event loop, so the posted press
            // and release are still waiting when the first answer finishes.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        w.click(w.form->BitBtn1);
        // Runs the loop until the queued click has played its cue. The direct click moves from 1
        // to 2 and the queued one from 2 to 3, so the cues heard are the opening text and the text
        // of step 2.
        QTRY_COMPARE(w.cues.size(), 2);
        QCOMPARE(w.cues.at(0), initialText());
        QCOMPARE(w.cues.at(1), stepText(2));
        QCOMPARE(w.question(), stepText(3));
    }

    // Both heights are tried because the fixed size must follow the panel: 145 pixels without it
    // and 273 with it.
    void frameCannotResize_data()
    {
        QTest::addColumn<bool>("aboutShown");
        QTest::addColumn<QSize>("client");
        QTest::newRow("question_box_only") << false << QSize(377, 145);
        QTest::newRow("with_about_panel") << true << QSize(377, 273);
    }

    void frameCannotResize()
    {
        QFETCH(bool, aboutShown);
        QFETCH(QSize, client);
        if (aboutShown)
            w.form->Aproposde1Click(nullptr);
        // As a window manager would: on the platform window, past the widget's own limits.
        w.form->windowHandle()->resize(600, 500);
        // Runs the event loop so that the resize, and whatever the window does in response, has
        // happened before the size is read.
        QTest::qWait(20);
        QCOMPARE(w.clientSize(), client);
        w.form->showMaximized();
        QTest::qWait(20);
        QCOMPARE(w.clientSize(), client);
    }

    // Opens the panel through the menu, opens it again while it shows, then closes it with OK. The
    // chart must not notice any of this: the question stays the opening one and no cue is played.
    void aboutPanel()
    {
        QCOMPARE(w.clientSize(), QSize(377, 145));
        w.chooseMenuItem(w.form->Aproposde1);
        QTRY_VERIFY(w.form->Label2->isVisible());
        QVERIFY(w.form->BitBtn3->isVisible());
        QCOMPARE(w.clientSize(), QSize(377, 273));
        const QString about = w.form->Label2->caption();
        const QStringList lines = about.split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].contains(QStringLiteral("équipe Quibrelle")));
        QCOMPARE(lines[1], QStringLiteral("Mai 2006"));
        QCOMPARE(lines[2], QStringLiteral("Version 3.0"));
        QCOMPARE(lines[3], QStringLiteral("https://github.com/quibrelle/quibrelle"));
        QCOMPARE(w.form->Label2->grab().toImage().pixelColor(4, 108), kAqua);

        // The panel adds 128 pixels, from 145 to 273. An opening that added them each time would
        // give 401 here.
        w.chooseMenuItem(w.form->Aproposde1); // a second time changes nothing
        QTest::qWait(20);
        QCOMPARE(w.clientSize(), QSize(377, 273));
        QCOMPARE(w.form->Label2->caption(), about);

        w.click(w.form->BitBtn3);
        QVERIFY(!w.form->Label2->isVisible() && !w.form->BitBtn3->isVisible());
        QCOMPARE(w.clientSize(), QSize(377, 145));
        QCOMPARE(w.form->Label2->caption(), about); // the caption stays
        QCOMPARE(w.question(), initialText());
        QVERIFY(w.cues.isEmpty());
    }

    // Rows start with the panel open and the focus on Oui, and the Tab order is Oui, Non, OK. Step
    // 1 means that no answer was given, and the test then expects the opening text, yellow and no
    // cue.
    void panelAndChartAreIndependent_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("panelShown");
        QTest::newRow("yes_with_panel") << QList<int>{Qt::Key_Return} << 2 << true;
        QTest::newRow("escape_closes_the_panel_and_answers_nothing") << QList<int>{Qt::Key_Escape} << 1 << false;
        QTest::newRow("escape_then_escape_answers_no") << QList<int>{Qt::Key_Escape, Qt::Key_Escape} << 4 << false;
        // Two Tabs go from Oui past Non to OK, so Enter closes the panel and answers nothing.
        QTest::newRow("tab_reaches_ok_after_yes_and_no") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << 1
                                                         << false;
        QTest::newRow("tab_wraps_back_to_yes") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}
                                               << 2 << true;
        // "OK" has no accelerator letter, so Alt+O still means "Oui" beside it.
        QTest::newRow("alt_o_with_panel_presses_yes") << QList<int>{Qt::Key_O | int(Qt::AltModifier)} << 2 << true;
        // Alt+N answers No and leads to step 4 without taking the focus from Oui, so two Tabs
        // still reach OK. Had the focus moved to Non, the second Tab would land on Oui and Space
        // would answer Yes.
        QTest::newRow("ok_after_no_keeps_the_chart") << QList<int>{Qt::Key_N | int(Qt::AltModifier), Qt::Key_Tab, Qt::Key_Tab,
                                                                   Qt::Key_Space}
                                                     << 4 << false;
    }

    void panelAndChartAreIndependent()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, step);
        QFETCH(bool, panelShown);
        // Calling the handler directly skips the menu. The focus is then put on Oui explicitly,
        // since the rows count their Tabs from there.
        w.form->Aproposde1Click(nullptr);
        w.form->BitBtn1->setFocus();
        for (const int k : keys)
            w.key(k & ~int(Qt::KeyboardModifierMask), Qt::KeyboardModifiers(k & int(Qt::KeyboardModifierMask)));
        QTRY_COMPARE(w.question(), step == 1 ? initialText() : stepText(step));
        QCOMPARE(w.questionColor(), step == 1 ? kYellow : kWhite);
        QCOMPARE(w.form->Label2->isVisible(), panelShown);
        QCOMPARE(w.clientSize(), panelShown ? QSize(377, 273) : QSize(377, 145));
        QCOMPARE(w.cues.size(), step == 1 ? 0 : 1);
    }

    // "A propos de" hands the focus to OK, so that the panel is read as it opens; the keys
    // then act from OK, and closing the panel hands the focus back to Oui.
    void keysWithThePanelFromTheMenu_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("panelShown");
        QTest::newRow("enter_presses_ok") << QList<int>{Qt::Key_Return} << 1 << false;
        QTest::newRow("space_presses_ok") << QList<int>{Qt::Key_Space} << 1 << false;
        // The first Enter presses OK and closes the panel, and the focus returns to Oui. The
        // second Enter therefore answers Yes and leads to step 2.
        QTest::newRow("then_enter_presses_yes") << QList<int>{Qt::Key_Return, Qt::Key_Return} << 2 << false;
        QTest::newRow("escape_closes_the_panel") << QList<int>{Qt::Key_Escape} << 1 << false;
        QTest::newRow("tab_wraps_to_yes") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 2 << true;
    }
    void keysWithThePanelFromTheMenu()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, step);
        QFETCH(bool, panelShown);
        w.chooseMenuItem(w.form->Aproposde1);
        // Waits until the menu choice has taken effect. Keys sent earlier could reach the menu or
        // Oui instead of OK.
        QTRY_VERIFY(w.form->BitBtn3->hasFocus());
        for (const int k : keys)
            w.key(k);
        QTRY_COMPARE(w.question(), step == 1 ? initialText() : stepText(step));
        QCOMPARE(w.form->Label2->isVisible(), panelShown);
        if (!panelShown)
            QVERIFY(w.form->BitBtn1->hasFocus());
    }

    // The panel is heard as a dialog, and Escape dismisses it: wherever the chart stands and
    // whichever button has the focus, the panel closes and nothing else changes. At "Fin"
    // the program goes on; Escape held with a modifier is no Escape for the panel either.
    void escapeClosesThePanel_data()
    {
        QTest::addColumn<QString>("answers"); // before the panel opens
        QTest::addColumn<QString>("focus"); // the button focused while the panel shows
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        // The answers lead to steps 1, 4, 2, 3 and 5 in turn.
        const std::pair<const char *, const char *> places[] = {
            {"at_the_opening_question", ""},
            {"at_a_question", "N"},
            {"at_a_notice", "Y"},
            {"at_the_end", "YY"},
            {"at_a_three_line_question", "NY"},
        };
        for (const auto &[place, answers] : places) {
            for (const char *focus : {"BitBtn3", "BitBtn1", "BitBtn0"}) {
                // A hidden widget can't take the focus, so this row would fail at the hasFocus
                // check before Escape was even sent. The place is wrapped in QByteArray so that
                // the text is compared, not the pointer.
                if (QString::fromLatin1(focus) == QStringLiteral("BitBtn0") && QByteArray(place) == "at_a_notice")
                    continue; // Non is hidden there
                QTest::addRow("%s_focus_on_%s", place, focus) << QString::fromLatin1(answers) << QString::fromLatin1(focus)
                                                              << int(Qt::NoModifier) << true;
            }
        }
        QTest::newRow("keypad_escape") << QString() << QStringLiteral("BitBtn3") << int(Qt::KeypadModifier) << true;
        // Set at "Fin", where a No would end the program, so a Shift+Escape wrongly taken for an
        // answer would show at once.
        QTest::newRow("shift_escape_leaves_the_panel") << QStringLiteral("YY") << QStringLiteral("BitBtn3")
                                                       << int(Qt::ShiftModifier) << false;
    }

    void escapeClosesThePanel()
    {
        QFETCH(QString, answers);
        QFETCH(QString, focus);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        for (const QChar c : answers)
            answer(Input::Mouse, c.toLatin1());
        w.chooseMenuItem(w.form->Aproposde1);
        QTRY_VERIFY(w.form->BitBtn3->hasFocus());
        // The button is found by its object name, so the focus column must hold exactly that name;
        // findChild returns null for any other text.
        auto *focused = w.form->findChild<QWidget *>(focus);
        focused->setFocus();
        QVERIFY(focused->hasFocus());
        // The state is recorded after the focus has moved and just before Escape, so that a
        // difference found below can only come from that key.
        const std::int32_t step = CurrentStep;
        const QString question = w.question();
        const QColor colour = w.questionColor();
        const bool noShown = w.form->BitBtn0->isVisible();
        const qsizetype heard = w.cues.size();

        w.key(Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QTest::qWait(20);
        QCOMPARE(w.form->Label2->isVisible(), !closes);
        QCOMPARE(w.form->BitBtn3->isVisible(), !closes);
        QVERIFY(w.form->isVisible());
        QCOMPARE(CurrentStep, step);
        QCOMPARE(w.question(), question);
        QCOMPARE(w.questionColor(), colour);
        QCOMPARE(w.form->BitBtn0->isVisible(), noShown);
        QCOMPARE(w.clientSize(), closes ? QSize(377, 145) : QSize(377, 273));
        QCOMPARE(w.cues.size(), heard);
        // Only a panel closed from OK has to hand the focus on, because OK is hidden with it.
        if (closes && focus == QStringLiteral("BitBtn3"))
            QVERIFY(w.form->BitBtn1->hasFocus()); // as OK hands it back
    }

    // Where each key leaves the focus, and what the answer buttons are then described with
    // (what a screen reader reads after their names): never OK when Non vanishes under the
    // focus, and never the menu bar after a second F10 or an Alt accelerator.
    void keysLeaveTheFocus_data()
    {
        QTest::addColumn<bool>("panel"); // "A propos de" chosen first, the focus then on Oui
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("step"); // 0: still the opening question
        const int alt = int(Qt::AltModifier);
        QTest::newRow("tab_to_non") << false << QList<int>{Qt::Key_Tab} << "BitBtn0" << 0;
        QTest::newRow("enter_on_non_stays") << false << QList<int>{Qt::Key_Tab, Qt::Key_Return} << "BitBtn0" << 4;
        // Escape answers No (step 4) and Enter answers Yes (step 5). Tab then moves to Non and
        // Enter presses it, leading to step 9, where Non is hidden while it has the focus. Oui
        // must receive it.
        QTest::newRow("non_vanishing_hands_to_oui") << false << QList<int>{Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Return}
                                                    << "BitBtn1" << 9;
        QTest::newRow("non_vanishing_with_the_panel_hands_to_oui")
            << true << QList<int>{Qt::Key_N | alt, Qt::Key_O | alt, Qt::Key_Tab, Qt::Key_Return} << "BitBtn1" << 9;
        QTest::newRow("tab_from_non_to_ok") << true << QList<int>{Qt::Key_Tab, Qt::Key_Tab} << "BitBtn3" << 0;
        QTest::newRow("escape_on_ok_back_to_oui") << true << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Escape} << "BitBtn1" << 0;
        // The two Tabs reach OK. The first Escape closes the panel and returns the focus to Oui,
        // and the second then finds no panel and answers No, giving step 4.
        QTest::newRow("escape_escape_closes_then_answers") << true << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Escape}
                                                           << "BitBtn1" << 4;
        QTest::newRow("alt_n_then_alt_o") << false << QList<int>{Qt::Key_N | alt, Qt::Key_O | alt} << "BitBtn1" << 5;
        QTest::newRow("f10_twice") << false << QList<int>{Qt::Key_F10, Qt::Key_F10} << "BitBtn1" << 0;
        // The Enter shows that the second F10 really left the menu: it must press Oui and give
        // step 2, not open a menu entry.
        QTest::newRow("f10_twice_then_enter_answers") << false << QList<int>{Qt::Key_F10, Qt::Key_F10, Qt::Key_Return}
                                                      << "BitBtn1" << 2;
    }

    void keysLeaveTheFocus()
    {
        QFETCH(bool, panel);
        QFETCH(QList<int>, keys);
        QFETCH(QString, focus);
        QFETCH(int, step);
        if (panel) {
            w.form->Aproposde1Click(nullptr);
            w.form->BitBtn1->setFocus();
        }
        for (const int k : keys) {
            w.key(k & ~int(Qt::KeyboardModifierMask), Qt::KeyboardModifiers(k & int(Qt::KeyboardModifierMask)));
            QTest::qWait(20); // a drop-down opens and closes on the loop
        }
        const QString question = step == 0 ? initialText() : stepText(step);
        QTRY_COMPARE(w.question(), question);
        // Makes sure that some widget has the focus before its name is read on the next line.
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // Neither an open drop-down nor a title still highlighted in the menu bar may remain,
        // since either one would take the next key.
        QVERIFY(!w.form->Menu1->isVisible());
        QVERIFY(!w.form->MainMenu1->activeAction());
        // Both descriptions must follow the question, even for Non while it is hidden, so that the
        // text is already right when the button comes back.
        for (QWidget *answer : {static_cast<QWidget *>(w.form->BitBtn1), static_cast<QWidget *>(w.form->BitBtn0)})
            QCOMPARE(QAccessible::queryAccessibleInterface(answer)->text(QAccessible::Description), question);
        if (panel && focus == QStringLiteral("BitBtn3"))
            QCOMPARE(QAccessible::queryAccessibleInterface(w.form->BitBtn3)->text(QAccessible::Description),
                     w.form->Label2->caption());
    }

    // Escape must go to the open menu and only close it. If it reached the window as well, it
    // would answer No and the question would change.
    void f10OpensTheMenu()
    {
        w.key(Qt::Key_F10);
        QTRY_VERIFY(w.form->Menu1->isVisible());
        w.key(Qt::Key_Escape);
        QTRY_VERIFY(!w.form->Menu1->isVisible());
        QCOMPARE(w.question(), initialText());
    }

    // Four situations, each closed by the menu and by the frame, give eight rows.
    void everyWayOfClosingEndsTheProgramAtOnce_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<bool>("aboutShown");
        QTest::addColumn<bool>("byMenu"); // "Quitter", otherwise the frame's close box
        for (const bool byMenu : {true, false}) {
            const char *how = byMenu ? "quitter" : "frame";
            QTest::addRow("%s_at_step_1", how) << QString() << false << byMenu;
            QTest::addRow("%s_at_a_notice", how) << QStringLiteral("Y") << false << byMenu;
            QTest::addRow("%s_at_a_question", how) << QStringLiteral("NN") << false << byMenu;
            QTest::addRow("%s_with_the_panel", how) << QStringLiteral("N") << true << byMenu;
        }
    }

    void everyWayOfClosingEndsTheProgramAtOnce()
    {
        QFETCH(QString, answers);
        QFETCH(bool, aboutShown);
        QFETCH(bool, byMenu);
        for (const QChar c : answers)
            answer(Input::Mouse, c.toLatin1());
        if (aboutShown)
            w.form->Aproposde1Click(nullptr);
        // Closing is not an answer, so the count must stay the same, unlike No at the end of the
        // chart, which is heard.
        const qsizetype heard = w.cues.size();
        QVERIFY(loopEndsAfter([&] {
            if (byMenu) {
                w.chooseMenuItem(w.form->Quitter1);
            } else {
                // A close event sent to the platform window takes the same way as one from the
                // frame. sendEvent handles it before returning and doesn't take ownership, so a
                // local object will do.
                QCloseEvent close;
                QCoreApplication::sendEvent(w.form->windowHandle(), &close);
            }
        }));
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.cues.size(), heard);
    }

    // Works from font metrics alone, without drawing. The limits repeat the layout: the box is 377
    // wide and the answer buttons start at 96, so a question of three lines needs a line spacing
    // of at most 32.
    void textsFitTheirBoxes()
    {
        // Every question above the buttons and inside the box; every About line in the panel.
        const QFontMetrics question(w.form->Label1->font());
        for (std::size_t step = 1; step < expected::kStepText.size(); ++step) {
            const QStringList lines = stepText(static_cast<std::int32_t>(step)).split('\n');
            for (const QString &line : lines)
                QVERIFY2(question.horizontalAdvance(line) <= 377, qPrintable(line));
            QVERIFY2(lines.size() * question.lineSpacing() <= 96, qPrintable(lines.join('/')));
        }
        w.form->Aproposde1Click(nullptr);
        const QFontMetrics about(w.form->Label2->font());
        const QStringList lines = w.form->Label2->caption().split('\n');
        for (const QString &line : lines)
            QVERIFY2(about.horizontalAdvance(line) <= 289, qPrintable(line));
        // The four lines of the About text share 80 pixels, so the line spacing may be at most 20.
        QVERIFY(lines.size() * about.lineSpacing() <= 240 - 160);
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(w.form->BitBtn1), static_cast<QAbstractButton *>(w.form->BitBtn0),
                                        static_cast<QAbstractButton *>(w.form->BitBtn3)})
        {
            // The ampersand marks the accelerator letter and isn't drawn, so it must not count
            // towards the width.
            const QString caption = button->text().remove('&');
            // Icon, a gap of 4 and the text, with 8 pixels to spare: on a button 75 wide the
            // content may take up to 67.
            const int content = button->iconSize().width() + 4 + button->fontMetrics().horizontalAdvance(caption);
            QVERIFY2(content + 8 <= button->width(), qPrintable(caption));
        }
    }

    void scaledScreen()
    {
        // An unset variable or one that is no number gives 0, and the test is then skipped.
        const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
        if (scale == 0)
            QSKIP("run with QT_SCALE_FACTOR set");
        QCOMPARE(w.form->devicePixelRatioF(), scale);
        QCOMPARE(w.clientSize(), QSize(377, 145)); // device-independent pixels
        const QImage client = w.form->centralWidget()->grab().toImage();
        // The widget keeps its logical size while the grabbed image has real pixels. At a scale of
        // 1.5, 377 by 145 becomes 565.5 by 217.5, rounded to 566 by 218.
        QCOMPARE(client.size(), QSize(qRound(377 * scale), qRound(145 * scale)));
        QCOMPARE(client.pixelColor(qRound(4 * scale), qRound(130 * scale)), kYellow);
        QCOMPARE(w.form->Label1->font().pixelSize(), 19);
    }

    // At any screen scale (QT_SCALE_FACTOR), every text of the chart and the About text is
    // drawn whole inside its box: clear of both sides, its last line there, above the buttons.
    void scaledTextsFitTheirBoxes_data()
    {
        // Unlike textsFitTheirBoxes, which measures fonts, these rows check the pixels that are
        // really drawn, one row for each text.
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("caption");
        QTest::newRow("step_1_at_start") << false << initialText();
        for (std::int32_t step = 1; step < std::int32_t(expected::kStepText.size()); ++step)
            QTest::addRow("step_%d", step) << false << stepText(step);
        // Qt Test calls the data function before init has opened a window, so the About text can't
        // be read here. The column stays empty and the test uses the label's own caption.
        QTest::newRow("about") << true << QString(); // the text "A propos de" shows
    }

    void scaledTextsFitTheirBoxes()
    {
        QFETCH(bool, about);
        QFETCH(QString, caption);
        if (about)
            w.form->Aproposde1Click(nullptr);
        TLabel *label = about ? w.form->Label2 : w.form->Label1;
        const QColor box = about ? kAqua : kYellow;
        // The caption is set directly, without answering, so the label keeps its opening yellow
        // for every step and the background colour to compare with is known.
        if (!about)
            label->setCaption(caption);
        const double scale = w.form->devicePixelRatioF();
        const QImage image = label->grab().toImage();
        QCOMPARE(image.size(), QSize(qRound(label->width() * scale), qRound(label->height() * scale)));
        // Grows to the smallest rectangle around all pixels that differ from the background,
        // including the blended edges of letters. If nothing is drawn it stays null with left at
        // 0, and the first check below fails.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != box)
                    ink = ink.united(QRect(x, y, 1, 1));
        const QString where = QStringLiteral("ink %1,%2 to %3,%4 in %5x%6")
                                  .arg(ink.left()).arg(ink.top()).arg(ink.right()).arg(ink.bottom())
                                  .arg(image.width()).arg(image.height());
        // QRect's right edge is the last column inside it, hence the width minus 1. At least one
        // background column must remain on each side, since ink in the outermost column could
        // belong to a letter that was cut off.
        QVERIFY2(ink.left() > 0 && ink.right() < image.width() - 1, qPrintable(where)); // not cut at a side
        const QWidget *below = about ? static_cast<QWidget *>(w.form->BitBtn3) : w.form->BitBtn1;
        // Widget positions are logical and the ink is in image pixels, so the distance from the
        // label's top to the button's top has to be scaled.
        QVERIFY2(ink.bottom() < (below->y() - label->y()) * scale, qPrintable(where)); // clear of the buttons
        const int lines = int(label->caption().count('\n')) + 1;
        // Ink must reach beyond the start of the last line, or that line is missing. With three
        // lines, a spacing of 20 and a scale of 2, the lowest ink has to lie below row 80.
        QVERIFY2(ink.bottom() > (lines - 1) * label->fontMetrics().lineSpacing() * scale, qPrintable(where));
    }
};

int main(int argc, char *argv[])
{
    return runWindowTests<TestWindow>(argc, argv);
}

#include "window_test.moc"
