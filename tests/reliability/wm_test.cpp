// The window under a real window manager (openbox on a private X server): requests to
// resize, maximise, go full screen, and minimise then restore, sent as a user's desktop
// would (xdotool, wmctrl). The client area must stay at the size of its visible
// controls, as the X server sees it too, and the chart and the About panel must not move.
#include "chartmodel.h"
#include "tapplication.h"
#include "tooloutput.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QTest>

namespace {

} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT

    OpenWindow w;

    QString id() const { return QString::number(w.form->winId()); }

    Shown shownNow() const
    {
        const TColor c = w.form->Label1->color();
        return {w.question(), QColor(c.red, c.green, c.blue), w.form->BitBtn0->isVisible(),
                w.form->Label2->isVisible(), w.clientSize()};
    }

    // The window's size and state as the X server has them.
    QString xField(const QString &field) const { return xWindowField(w.form.get(), field); }

    QSize xClientSize() const
    {
        return {xField(QStringLiteral("Width")).toInt(), xField(QStringLiteral("Height")).toInt() - w.form->menuBar()->height()};
    }

private slots:
    void init()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
        QVERIFY(w.open());
    }

    void cleanup() { w.form.reset(); }

    void requestsLeaveTheSizeAndTheChart_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<QStringList>("undo"); // what a user does next, if anything
        QTest::addColumn<bool>("panel");
        const QStringList maximise{QStringLiteral("wmctrl"), QStringLiteral("-i"), QStringLiteral("-r"), QStringLiteral("%1"),
                                   QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")};
        const QStringList fullscreen{QStringLiteral("wmctrl"), QStringLiteral("-i"), QStringLiteral("-r"), QStringLiteral("%1"),
                                     QStringLiteral("-b"), QStringLiteral("add,fullscreen")};
        const QStringList resize{QStringLiteral("xdotool"), QStringLiteral("windowsize"), QStringLiteral("%1"),
                                 QStringLiteral("700"), QStringLiteral("500")};
        const QStringList shrink{QStringLiteral("xdotool"), QStringLiteral("windowsize"), QStringLiteral("%1"),
                                 QStringLiteral("100"), QStringLiteral("60")};
        const QStringList minimise{QStringLiteral("xdotool"), QStringLiteral("windowminimize"), QStringLiteral("%1")};
        const QStringList restore{QStringLiteral("wmctrl"), QStringLiteral("-i"), QStringLiteral("-a"), QStringLiteral("%1")};
        for (const bool panel : {false, true}) {
            const char *layout = panel ? "with_panel" : "question_only";
            QTest::addRow("resize_larger_%s", layout) << resize << QStringList() << panel;
            QTest::addRow("resize_smaller_%s", layout) << shrink << QStringList() << panel;
            QTest::addRow("maximise_%s", layout) << maximise << QStringList() << panel;
            QTest::addRow("fullscreen_%s", layout) << fullscreen << QStringList() << panel;
            QTest::addRow("minimise_restore_%s", layout) << minimise << restore << panel;
        }
    }

    void requestsLeaveTheSizeAndTheChart()
    {
        QFETCH(QStringList, request);
        QFETCH(QStringList, undo);
        QFETCH(bool, panel);
        ChartModel model;
        // At a question step with the panel, at a notice step (No hidden) without it.
        if (panel) {
            w.click(w.form->BitBtn0);
            model.no();
            w.form->Aproposde1Click(nullptr);
            model.about();
        } else {
            w.click(w.form->BitBtn1);
            model.yes();
        }
        QTest::qWait(100);
        QCOMPARE(describe(shownNow()), describe(model.shown()));

        for (QString &arg : request)
            arg.replace(QStringLiteral("%1"), id());
        toolOutput(request);
        QTest::qWait(500);
        if (!undo.isEmpty()) {
            QCOMPARE(xField(QStringLiteral("Map State")), QStringLiteral("IsUnMapped")); // it did minimise
            for (QString &arg : undo)
                arg.replace(QStringLiteral("%1"), id());
            toolOutput(undo);
            QTRY_COMPARE(xField(QStringLiteral("Map State")), QStringLiteral("IsViewable"));
            QTest::qWait(300);
        }
        QCOMPARE(describe(shownNow()), describe(model.shown())); // the client size is in it
        QTRY_COMPARE(xClientSize(), model.shown().client);
        QCOMPARE(w.cues.size(), model.cues());

        // And it still answers, by real input.
        const QPoint yes = w.form->BitBtn1->mapToGlobal(w.form->BitBtn1->rect().center());
        toolOutput({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(yes.x()),
                    QString::number(yes.y()), QStringLiteral("click"), QStringLiteral("1")});
        model.yes();
        QTRY_COMPARE(describe(shownNow()), describe(model.shown()));
    }
};

int main(int argc, char *argv[])
{
    return runWindowTests<TestWindowManager>(argc, argv);
}

#include "wm_test.moc"
