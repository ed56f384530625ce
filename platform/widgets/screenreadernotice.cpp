#include "screenreadernotice.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace {

// The path Qt's AT-SPI bridge publishes the control under, so that readers take the
// events for the control's own.
QString objectPath(QWidget *control)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    return iface ? QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface))
                 : QString();
}

// Sent on Qt's own connection to the accessibility bus, so that the event comes from the
// application readers already know.
void sendObjectEvent(QWidget *control, const QString &member, const QString &kind, int detail1,
                     const QVariant &anyData)
{
    if (!control || !QAccessible::isActive())
        return;
    QDBusConnection bus(QStringLiteral("a11y"));
    const QString path = objectPath(control);
    if (path.isEmpty() || !bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), member);
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    signal << kind << detail1 << 0 << QVariant::fromValue(QDBusVariant(anyData)) << QVariant::fromValue(application);
    bus.send(signal);
}

} // namespace

void tellDescription(QWidget *control, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Orca 48 reads the focused control afresh as the focus comes to it, and speaks a
    // description change on the focused control whose text differs from the last it was
    // sent: the change goes out without its text, which tells the reader's AT-SPI library
    // to read it again and gives Orca nothing to say.
    Q_UNUSED(text);
    sendObjectEvent(control, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0, 0);
#else
    // Orca 43 reads events in the order they were sent, and its AT-SPI library keeps the
    // text each description change carries: the control is later read, with the focus,
    // with the text it had when the focus came to it, however late Orca gets there.
    sendObjectEvent(control, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0, text);
#endif
}

void announce(QWidget *control, const QString &text)
{
    if (!control || !QAccessible::isActive())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Said from the control whose description it is: the reader is also to read that anew.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (iface && iface->text(QAccessible::Description) == text)
        tellDescription(control, text);
    QAccessibleAnnouncementEvent event(control, text);
    QAccessible::updateAccessibility(&event);
#else
    sendObjectEvent(control, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0, text);
    // A text other than the control's own: with no text, the change tells the reader's
    // library to forget the one above and read the control's again, and Orca says nothing.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    if (iface && iface->text(QAccessible::Description) != text)
        sendObjectEvent(control, QStringLiteral("PropertyChange"), QStringLiteral("accessible-description"), 0, 0);
#endif
}

void announceShown(QWidget *control, bool shown)
{
    for (const char *state : {"visible", "showing"})
        sendObjectEvent(control, QStringLiteral("StateChanged"), QLatin1String(state), shown ? 1 : 0, 0);
}
