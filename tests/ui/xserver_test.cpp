// The window on a real X server with a window manager, driven by real input (xdotool):
// what the desktop is told (title, place), what is drawn (grabbed to PNG files in the
// build tree and checked pixel by pixel), the frame's resize, queued clicks, the error box
// title, Alt+F4.
#include "tapplication.h"
#include "tooloutput.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Shows every event the application dispatches to `seen`, while it lives.
class EventWatch : public QObject
{
public:
    explicit EventWatch(std::function<void(QObject *, QEvent *)> seen) : seen_(std::move(seen))
    {
        qApp->installEventFilter(this);
    }
    ~EventWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *target, QEvent *event) override
    {
        seen_(target, event);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> seen_;
};

const QColor kYellow(255, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kAqua(0, 255, 255);

} // namespace

class TestOnXServer : public QObject
{
    Q_OBJECT

    OpenWindow w;

    QString windowId() const
    {
        return QString::number(w.form->winId());
    }

    // The client area as the X server shows it, saved under the build tree.
    QImage grabClient(const QString &name)
    {
        QTest::qWait(100);
        const int menu = w.form->menuBar()->height();
        const QImage image = w.form->screen()
                                 ->grabWindow(w.form->winId(), 0, menu, w.form->width(), w.form->height() - menu)
                                 .toImage();
        QDir().mkpath(QStringLiteral(SHOTS_DIR));
        image.save(QStringLiteral(SHOTS_DIR "/%1.png").arg(name));
        return image;
    }

    void clickOnScreen(QWidget *widget, const QStringList &extra = {})
    {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        toolOutput(QStringList{QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(at.x()),
                               QString::number(at.y()), QStringLiteral("click")}
                   + extra + QStringList{QStringLiteral("1")});
    }

private slots:
    void init()
    {
        QVERIFY(w.open());
    }

    void cleanup() { w.form.reset(); }

    void whatTheDesktopIsTold()
    {
        QCOMPARE(toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), windowId(), QStringLiteral("-notype"),
                             QStringLiteral("_NET_WM_NAME")}),
                 QStringLiteral("_NET_WM_NAME = \"Quibrelle 3.0\""));
        QCOMPARE(w.form->frameGeometry().topLeft(), QPoint(338, 277));
        QVERIFY(w.form->frameGeometry().height() > w.form->height()); // a real frame
        const QString icon =
            toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), windowId(), QStringLiteral("_NET_WM_ICON")});
        QVERIFY(icon.contains(QStringLiteral("Icon (32 x 32)")));
    }

    void yellowBoxThenWhiteAfterYes()
    {
        QImage client = grabClient(QStringLiteral("window-start"));
        QCOMPARE(client.size(), QSize(377, 145));
        QCOMPARE(client.pixelColor(4, 4), kYellow);
        QCOMPARE(client.pixelColor(372, 140), kYellow);
        QVERIFY(client.pixelColor(133, 108) != kYellow); // the Yes button is drawn over the box
        clickOnScreen(w.form->BitBtn1);
        QTRY_COMPARE(w.cues.size(), 1);
        client = grabClient(QStringLiteral("window-after-yes"));
        QCOMPARE(client.pixelColor(4, 4), kWhite);
        QCOMPARE(client.pixelColor(372, 140), kWhite);
    }

    void aboutPanelDrawnBelowTheBox()
    {
        clickOnScreen(w.form->menuBar()); // "Menu" is the bar's only entry, at its left
        const QRect menuEntry = w.form->menuBar()->actionGeometry(w.form->Menu1->menuAction());
        QPoint at = w.form->menuBar()->mapToGlobal(menuEntry.center());
        toolOutput({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(w.form->Menu1->isVisible());
        at = w.form->Menu1->mapToGlobal(w.form->Menu1->actionGeometry(w.form->Aproposde1).center());
        toolOutput({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY(w.form->Label2->isVisible());
        QTRY_COMPARE(w.form->height() - w.form->menuBar()->height(), 273);
        const QImage client = grabClient(QStringLiteral("window-about"));
        QCOMPARE(client.size(), QSize(377, 273));
        QCOMPARE(client.pixelColor(44, 236), kAqua);   // the panel's lower left
        QCOMPARE(client.pixelColor(324, 164), kAqua);  // its upper right
        QVERIFY(client.pixelColor(20, 200) != kAqua);  // the form's own colour beside it
        QVERIFY(client.pixelColor(189, 252) != kAqua); // OK drawn over its lower part
        // Four lines of text, centred, between the panel's top and the OK button.
        QRect ink;
        for (int y = 160; y < 240; ++y)
            for (int x = 40; x < 329; ++x)
                if (client.pixelColor(x, y) != kAqua)
                    ink = ink.united(QRect(x, y, 1, 1));
        QVERIFY(ink.top() < 166);
        QVERIFY(qAbs((ink.left() + ink.right()) / 2 - 184) <= 3);
        const int lineSpacing = w.form->Label2->fontMetrics().lineSpacing();
        QVERIFY(ink.bottom() > 160 + 3 * lineSpacing && ink.bottom() < 160 + 4 * lineSpacing + 2);
    }

    void frameResizeIsUndone()
    {
        toolOutput({QStringLiteral("xdotool"), QStringLiteral("windowsize"), windowId(), QStringLiteral("700"),
                    QStringLiteral("500")});
        QTest::qWait(300);
        QCOMPARE(w.clientSize(), QSize(377, 145));
        QCOMPARE(grabClient(QStringLiteral("window-after-resize")).pixelColor(372, 140), kYellow);
    }

    void clicksQueuedWhileTheCuePlays()
    {
        w.form->setCue([this] {
            w.cues.append(w.question());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        clickOnScreen(w.form->BitBtn1, {QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                                        QStringLiteral("40")});
        QTRY_COMPARE(w.cues.size(), 2);
        QCOMPARE(w.question(), QStringLiteral("Fin. \nUn autre essai ?"));
    }

    void errorBoxTitle()
    {
        w.form->setCue([] { throw std::runtime_error("le son a lâché"); });
        QString title;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(box->winId()),
                                    QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME")});
                box->accept();
            }
        });
        poll.start(50);
        clickOnScreen(w.form->BitBtn1);
        QTRY_VERIFY(!title.isEmpty());
        QCOMPARE(title, QStringLiteral("_NET_WM_NAME = \"quibrelle11\""));
    }

    void altF4EndsTheProgram()
    {
        // The key goes to the window the desktop has made active, as a person's does: the
        // error box before has just closed, and the window manager may not have given the
        // window the focus back yet.
        QVERIFY(waitUntilActive(w.form.get()));
        // Alt+F4 is the window manager's: it takes the key and asks the window to close.
        // Alt goes down first, as a person presses it, and F4 only once the window manager
        // has read everything up to Alt. The first key of the test's keyboard makes the X
        // server switch the core keyboard over to it, and the window manager, told the
        // keyboard changed, lets go of its key bindings and takes them again: an F4 pressed
        // meanwhile reaches the window instead, and nothing closes it.
        bool altReached = false, closeAsked = false;
        EventWatch watch([&](QObject *target, QEvent *event) {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
                altReached = true;
            if (event->type() == QEvent::Close && target == w.form->windowHandle() && event->spontaneous())
                closeAsked = true;
        });
        const auto xdotool = [](const char *command, const char *key) {
            toolOutput({QStringLiteral("xdotool"), QLatin1String(command), QLatin1String(key)});
        };
        xdotool("keydown", "alt");
        const bool altRead = QTest::qWaitFor([&] { return altReached; }, 60000) && windowManagerCaughtUp(w.form.get());
        // Once asked, the window closes and the program ends at once; the bound is only
        // for a request that never comes.
        const bool ended = altRead && loopEndsAfter([&] { xdotool("key", "F4"); }, 60000);
        xdotool("keyup", "alt");
        QVERIFY2(altRead, "the window or the window manager never read Alt");
        QVERIFY2(closeAsked, "the window manager did not ask the window to close");
        QVERIFY2(ended, "asked to close, the program did not end");
        QVERIFY(w.cues.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    return runWindowTests<TestOnXServer>(argc, argv);
}

#include "xserver_test.moc"
