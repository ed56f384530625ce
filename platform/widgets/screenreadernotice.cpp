/*
 * Exchanges AT-SPI signals over the connection registered as "a11y", naming each control by an
 * object path built from its accessible id. Going out, the announce functions send object events
 * under that path. Coming in, a RegionChanged signal runs the callback that watchPresentation
 * stored for the path it names. One shared watcher holds those callbacks and subscribes at the
 * first watch that finds accessibility active and the bus connected.
 */
#include "screenreadernotice.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

// Empty when the control has no accessible interface; callers then store or send nothing. An id of
// 7 gives "/org/a11y/atspi/accessible/7".
QString objectPath(QWidget *control)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    return iface ? QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface))
                 : QString();
}

// A screen reader broadcasts the object it now presents (its region of interest) as an
// AT-SPI screen-reader event: this hands each of ours to its watcher.
class PresentationWatcher : public QObject
{
    Q_OBJECT

public:
    static PresentationWatcher &instance()
    {
        static PresentationWatcher watcher;
        return watcher;
    }

    void watch(QWidget *control, std::function<void()> presented)
    {
        subscribe();
        const QString path = objectPath(control);
        // Watching the same path again replaces its callback, so a watch at every focus does not
        // pile up entries.
        if (!path.isEmpty())
            m_watched.insert(path, {control, std::move(presented)});
    }

    bool heardAny() const { return m_heardAny; }

public slots:
    void regionChanged(const QDBusMessage &message)
    {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 4)
            return;
        const QDBusArgument where = args.at(3).value<QDBusVariant>().variant().value<QDBusArgument>();
        QString service;
        QDBusObjectPath path;
        where.beginStructure();
        where >> service >> path;
        where.endStructure();
        // Set before the service check: a reader presenting another program's object also shows
        // that it reports what it presents.
        m_heardAny = true;
        // Object paths are unique only within one bus connection; another program may use the same
        // one, so the service name must match too.
        if (service != QDBusConnection(QStringLiteral("a11y")).baseService())
            return;
        const auto found = m_watched.constFind(path.path());
        // An entry stays after its control is destroyed; the QPointer is null by then, which keeps
        // the callback from running.
        if (found != m_watched.constEnd() && found->control)
            found->presented();
    }

private:
    void subscribe()
    {
        if (m_subscribed || !QAccessible::isActive())
            return;
        QDBusConnection bus(QStringLiteral("a11y"));
        if (!bus.isConnected())
            return;
        // The empty service name accepts the signal from any sender. If connecting fails,
        // m_subscribed stays false and the next watch tries again.
        m_subscribed = bus.connect(QString(), QStringLiteral("/org/a11y/atspi/screenreader"),
                                   QStringLiteral("org.a11y.atspi.Event.ScreenReader"),
                                   QStringLiteral("RegionChanged"), this, SLOT(regionChanged(QDBusMessage)));
    }

    struct Watched {
        QPointer<QWidget> control;
        std::function<void()> presented;
    };
    QHash<QString, Watched> m_watched;
    bool m_subscribed = false;
    bool m_heardAny = false;
};

} // namespace

void watchPresentation(QWidget *control, std::function<void()> presented)
{
    PresentationWatcher::instance().watch(control, std::move(presented));
}

bool readersTellWhatTheyPresent()
{
    return PresentationWatcher::instance().heardAny();
}

namespace {

void sendObjectEvent(QWidget *control, const QString &member, const QString &kind, int detail1,
                     const QVariant &anyData)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    const QString path = objectPath(control);
    if (path.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    // In order: kind, detail1, detail2 (0 here), the data wrapped in a variant, and the
    // application as bus name and root path.
    signal << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(anyData)) << QVariant::fromValue(application);
    bus.send(signal);
}

} // namespace

void announceShown(QWidget *control, bool shown)
{
    if (!control || !QAccessible::isActive())
        return;
    // Showing a control sends visible 1, then showing 1; hiding it sends both with 0.
    for (const char *state : {"visible", "showing"})
        sendObjectEvent(control, QStringLiteral("StateChanged"), QLatin1String(state), shown ? 1 : 0, 0);
}

void announceDescription(QWidget *control, const QString &text)
{
    // Qt's own description-change event carries the control instead of its new text in 6.4,
    // and Orca cannot speak that. The event, with the text, goes out here on Qt's own
    // connection to the accessibility bus and under the control's own object path, so
    // that screen readers take it for the control's.
    if (!control || !QAccessible::isActive())
        return;
    sendObjectEvent(control, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0, text);
}

#include "screenreadernotice.moc"
