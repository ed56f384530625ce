#include "windowfixture.h"

#include "tooloutput.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {
// A loaded machine, a sanitized build and a window manager of its own may take seconds to
// map and focus a window: beside two other suites (load 80 on 15 cores) over 30 s. Each
// wait ends as soon as what it waits for is there; this only bounds a window that never is.
constexpr int kWindowWaitMs = 120000;

// The first window id xprop names for a property ("... window id # 0x400001"), or 0.
WId xpropWindow(const QStringList &where, const char *property)
{
    static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    const QString out = toolOutput(QStringList{QStringLiteral("xprop")} + where
                                   + QStringList{QStringLiteral("-notype"), QString::fromLatin1(property)});
    bool ok = false;
    const WId found = id.match(out).captured(1).toULongLong(&ok, 16);
    return ok ? found : 0;
}

// The window manager has taken the screen: the root names its check window, which names
// itself, as a manager does once it runs.
bool windowManagerIsUp()
{
    const WId check = xpropWindow({QStringLiteral("-root")}, "_NET_SUPPORTING_WM_CHECK");
    return check != 0
        && xpropWindow({QStringLiteral("-id"), QString::number(check)}, "_NET_SUPPORTING_WM_CHECK") == check;
}

// Mapped in the frame the window manager gave it, and where Qt believes it is.
bool framedAndMapped(const QWidget *window)
{
    if (xWindowField(window, QStringLiteral("Map State")) != QLatin1String("IsViewable"))
        return false;
    if (!toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(window->winId()),
                     QStringLiteral("-notype"), QStringLiteral("_NET_FRAME_EXTENTS")})
             .contains(QLatin1Char('=')))
        return false;
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    const QPoint origin = window->mapToGlobal(QPoint(0, 0)) * ratio;
    return qAbs(xWindowField(window, QStringLiteral("Absolute upper-left X")).toInt() - origin.x()) <= 1
        && qAbs(xWindowField(window, QStringLiteral("Absolute upper-left Y")).toInt() - origin.y()) <= 1;
}

bool activeForTheWindowManager(const QWidget *window)
{
    return xpropWindow({QStringLiteral("-root")}, "_NET_ACTIVE_WINDOW") == window->winId();
}
} // namespace

bool waitUntilActive(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QTest::qWaitForWindowActive(window, kWindowWaitMs);
    const QDeadlineTimer deadline(kWindowWaitMs);
    const auto within = [&](const std::function<bool()> &done) {
        return QTest::qWaitFor(done, int(qMax<qint64>(deadline.remainingTime(), 0)));
    };
    if (!within(windowManagerIsUp) || !within([&] { return framedAndMapped(window); }))
        return false;
    bool asked = false;
    return within([&] {
        if (activeForTheWindowManager(window) && window->isActiveWindow())
            return true;
        // A window manager may keep the focus where the user's last input went (focus
        // stealing prevention), which a loaded machine can make look recent: the user
        // then picks the window from the taskbar, which it always obeys.
        if (!asked && !activeForTheWindowManager(window)) {
            toolOutput({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QString::number(window->winId())});
            asked = true;
        }
        return false;
    });
}

bool OpenWindow::open()
{
    CurrentStep = 1;
    cues.clear();
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->setCue([this] { cues.append(question()); });
    form->show();
    return waitUntilActive(form.get());
}

QSize OpenWindow::clientSize() const
{
    return {form->width(), form->height() - form->menuBar()->height()};
}

QString OpenWindow::question() const
{
    return form->Label1->caption();
}

QColor OpenWindow::questionColor() const
{
    return form->Label1->grab().toImage().pixelColor(4, 130);
}

void OpenWindow::click(QAbstractButton *button)
{
    const QPoint centre = button->mapTo(form.get(), button->rect().center());
    // Where a hidden button lies outside the window, a real click lands on something else.
    if (!form->rect().contains(centre))
        return;
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
}

void OpenWindow::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(form->windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

void OpenWindow::chooseMenuItem(QAction *item)
{
    QMenuBar *bar = form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(form->Menu1->menuAction()).center());
    QMenu *menu = form->Menu1;
    if (!QTest::qWaitForWindowExposed(menu, kWindowWaitMs))
        return;
    // The pointer crosses the menu to the item before it clicks, as a hand moves it: a menu
    // takes a click only once the pointer has moved over it (more than six moves, or past
    // the drag distance from where the menu opened), and Qt 6.8 counts a synthetic click
    // that comes from nowhere as not moved.
    const QPoint target = menu->actionGeometry(item).center();
    const QPoint from(target.x(), 1);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(menu, from + (target - from) * i / steps);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, target);
}

QString xWindowField(const QWidget *window, const QString &field)
{
    const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(toolOutput({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(window->winId())}))
        .captured(1)
        .trimmed();
}

namespace {

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Notes when the X server tells that a window's property was written.
class PropertyWritten : public QAbstractNativeEventFilter
{
public:
    PropertyWritten(xcb_window_t window, xcb_atom_t property) : window_(window), property_(property)
    {
        qApp->installNativeEventFilter(this);
    }
    ~PropertyWritten() override { qApp->removeNativeEventFilter(this); }
    bool written = false;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            written = written || (notify->window == window_ && notify->atom == property_);
        }
        return false;
    }

private:
    xcb_window_t window_;
    xcb_atom_t property_;
};

} // namespace

bool windowManagerCaughtUp(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const auto id = xcb_window_t(window->winId());
    PropertyWritten answered(id, state);
    // _NET_WM_STATE_REMOVE of _NET_WM_STATE_SHADED, as a pager asks it: nothing changes
    // for a window that is not shaded.
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = state;
    request.data.data32[0] = 0;
    request.data.data32[1] = atom(connection, "_NET_WM_STATE_SHADED");
    request.data.data32[3] = 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&request));
    xcb_flush(connection);
    return QTest::qWaitFor([&] { return answered.written; }, kWindowWaitMs);
}

bool loopEndsAfter(const std::function<void()> &action, int guardMs)
{
    bool timedOut = false;
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QApplication::exit(2);
    });
    guard.start(guardMs);
    const int code = QApplication::exec();
    return !timedOut && code == 0;
}
