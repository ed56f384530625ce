#include "tapplication.h"

#include "displayprobe.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QVersionNumber>
#include <QWidget>

#include <cstdio>
#include <stdexcept>

TApplication *Application = nullptr;

namespace {

// The message loop's last-resort error handling: the form's handlers run inside
// runHandler, which shows their errors before they unwind through Qt; whatever else
// escapes an event is shown in the same error box, and the loop goes on.
class GuardedApplication final : public QApplication
{
public:
    GuardedApplication(int &argc, char **argv, const TApplication &owner)
        : QApplication(argc, argv), m_owner(owner)
    {
        // The last window closing ends the loop, but only after the events already
        // read from the window system have been delivered.
        connect(this, &QGuiApplication::lastWindowClosed, this, [this] { m_closed = true; });
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Closing the main window ends the program at once: input that was queued
        // behind the close (clicks, keys, shortcuts) reaches no handler on the way out.
        if (m_closed && isInput(event->type()))
            return true;
        if (event->type() == QEvent::Show && receiver->isWidgetType() && static_cast<QWidget *>(receiver)->isWindow())
            m_closed = false;
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            m_owner.showException(error);
            return false;
        }
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    const TApplication &m_owner;
    bool m_closed = false;
};

} // namespace

TApplication::TApplication(int &argc, char **argv) : m_argc(argc), m_argv(argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    m_forms.clear();
    m_toolkit.reset();
    Application = nullptr;
}

void TApplication::initialize()
{
    if (!displayAvailable())
        throw std::runtime_error("no display to open a window on: DISPLAY or WAYLAND_DISPLAY "
                                 "must name a running desktop session");
    // The program takes no command line, and Qt would act on one (-reverse, -geometry,
    // -style...): the toolkit sees the program's name alone. The platform is still chosen
    // as for every Qt program, from QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
    static char fallbackName[] = "quibrelle";
    m_toolkitArgv[0] = m_argc > 0 ? m_argv[0] : fallbackName;
    // A screen reader turns the desktop's accessibility switch on as it starts. Qt 6.8 and
    // later follow the switch, and join the accessibility bus only once it is on. Earlier Qt
    // looks at it once, as it starts, and never hears it turned on later: a screen reader
    // started after the program would find nothing to read. So there Qt joins the bus
    // whenever the desktop runs one, as every Qt already does on an X desktop that
    // publishes the bus on its root window. With no bus it has nothing to join.
    if (QLibraryInfo::version() < QVersionNumber(6, 8)
        && !qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    m_toolkit = std::make_unique<GuardedApplication>(m_toolkitArgc, m_toolkitArgv.data(), *this);
    // Qt appends an application display name, once one is set, to every window title;
    // an empty one never shows, so the windows' own titles stay exactly as given.
    QGuiApplication::setApplicationDisplayName(QString());
    // Docks and task switchers match the running window to its menu entry by this name
    // (the Wayland app id; on X11 the entry's StartupWMClass matches the window's class).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIBRELLE_APP_ID));

    // The program's icon, if it carries one, in every size it comes in.
    QIcon icon;
    const QDir iconDir(QStringLiteral(":/MAINICON"));
    for (const QString &file : iconDir.entryList(QDir::Files))
        icon.addFile(iconDir.filePath(file));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
}

void TApplication::setTitle(const QString &title)
{
    m_title = title;
}

QWidget *TApplication::mainForm() const
{
    return m_forms.empty() ? nullptr : m_forms.front().get();
}

void TApplication::adopt(std::unique_ptr<QWidget> form)
{
    m_forms.push_back(std::move(form));
}

void TApplication::run()
{
    if (!m_toolkit || !mainForm())
        return;
    mainForm()->show();
    QApplication::exec();
}

void TApplication::showException(const std::exception &error) const
{
    if (!m_toolkit) {
        const char *program = m_argc > 0 ? m_argv[0] : "quibrelle";
        std::fprintf(stderr, "%s: %s\n", QDir(QString::fromLocal8Bit(program)).dirName().toLocal8Bit().constData(),
                     error.what());
        return;
    }
    QMessageBox box(QMessageBox::Critical, m_title, QString::fromLocal8Bit(error.what()), QMessageBox::Ok);
    box.exec();
}

void TApplication::runHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        if (!Application)
            throw;
        Application->showException(error);
    }
}
