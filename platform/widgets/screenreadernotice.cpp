#include "screenreadernotice.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QWidget>

void announceDescription(QWidget *control, const QString &text)
{
    // Qt 6.4's own description-change event carries the control instead of its new text,
    // and Orca cannot speak that. The same event, with the text, goes out here on Qt's own
    // connection to the accessibility bus and under the control's own object path, so
    // that screen readers take it for the control's. Later Qt releases send the text
    // themselves (6.5 is taken as the first here), and a second event would be read twice.
    static const bool toolkitSendsText = QLibraryInfo::version() >= QVersionNumber(6, 5);
    if (!control || toolkitSendsText || !QAccessible::isActive())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!iface || !bus.isConnected())
        return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"),
                                                     QStringLiteral("PropertyChange"));
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    application.endStructure();
    signal << QStringLiteral("accessible-description") << 0 << 0 << QVariant::fromValue(QDBusVariant(text))
           << QVariant::fromValue(application);
    bus.send(signal);
}
