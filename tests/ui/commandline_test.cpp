// The program's command line has no effect: started with each of Qt's own options (and
// with words nobody knows), the real program on a real X server shows the same title,
// place, size, icon and pixels as when started bare, and ends the same way.
#include "tooloutput.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the desktop and the user get from one run of the program.
struct Seen {
    QString title;
    QString geometry; // position and size of the client window, as the X server has it
    QByteArray icon;  // a digest of the icon the window offers
    QImage client;
    QString errors;
    int exitCode = -1;
};

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir files;
    Seen bare;

    // Starts the program with these arguments, waits until it shows the same picture as
    // the bare run (or 10 s pass), reads what it shows, then closes it from the frame.
    bool start(const QStringList &arguments, Seen &seen)
    {
        QProcess program;
        program.start(QStringLiteral(PROGRAM), arguments);
        if (!program.waitForStarted())
            return false;
        const QString window =
            toolOutput({QStringLiteral("timeout"), QStringLiteral("20"), QStringLiteral("xdotool"),
                        QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(program.processId())})
                .section('\n', 0, 0);
        if (!window.isEmpty()) {
            const auto grab = [&] {
                return QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage().convertToFormat(
                    QImage::Format_RGB32);
            };
            // Drawn once the yellow box is there (below the menu bar), and settled once the window has the focus
            // the window manager gives it; the bare run has nothing to wait for.
            static_cast<void>(QTest::qWaitFor([&] {
                const QImage image = grab();
                return bare.client.isNull() ? image.pixelColor(4, image.height() - 5) == QColor(255, 255, 0)
                                            : image == bare.client;
            }, 10000));
            if (bare.client.isNull())
                QTest::qWait(300);
            seen.client = grab();
            seen.title = toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("-notype"),
                                     QStringLiteral("_NET_WM_NAME")});
            seen.geometry =
                toolOutput({QStringLiteral("xdotool"), QStringLiteral("getwindowgeometry"), window}).section('\n', 1);
            seen.icon = QCryptographicHash::hash(
                toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")})
                    .toUtf8(),
                QCryptographicHash::Sha256);
            toolOutput({QStringLiteral("wmctrl"), QStringLiteral("-i"), QStringLiteral("-c"), window});
        } else {
            program.kill();
        }
        if (!program.waitForFinished(20000))
            program.kill();
        seen.errors = QString::fromLocal8Bit(program.readAllStandardError());
        seen.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        return !window.isEmpty();
    }

    QString file(const QString &name) const { return files.filePath(name); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
        QVERIFY(files.isValid());
        QImage icon(32, 32, QImage::Format_RGB32);
        icon.fill(Qt::red);
        QVERIFY(icon.save(file(QStringLiteral("icon.png"))));
        QFile sheet(file(QStringLiteral("red.qss")));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write("* { background: red; color: blue; font-size: 30px; }\n");
        sheet.close();
        QVERIFY(start({}, bare));
        QCOMPARE(bare.exitCode, 0);
        QCOMPARE(bare.title, QStringLiteral("_NET_WM_NAME = \"Quibrelle 3.0\""));
    }

    void qtOptionsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QString icon = file(QStringLiteral("icon.png")), sheet = file(QStringLiteral("red.qss"));
        QTest::newRow("geometry") << QStringList{QStringLiteral("-geometry"), QStringLiteral("500x400+10+10")};
        QTest::newRow("reverse") << QStringList{QStringLiteral("-reverse")};
        QTest::newRow("style") << QStringList{QStringLiteral("-style"), QStringLiteral("windows")};
        QTest::newRow("style_joined") << QStringList{QStringLiteral("-style=windows")};
        QTest::newRow("stylesheet") << QStringList{QStringLiteral("-stylesheet"), sheet};
        QTest::newRow("qwindowtitle") << QStringList{QStringLiteral("-qwindowtitle"), QStringLiteral("Autre titre")};
        QTest::newRow("qwindowgeometry") << QStringList{QStringLiteral("-qwindowgeometry"), QStringLiteral("600x500+20+30")};
        QTest::newRow("qwindowicon") << QStringList{QStringLiteral("-qwindowicon"), icon};
        QTest::newRow("platform") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")};
        QTest::newRow("platformtheme") << QStringList{QStringLiteral("-platformtheme"), QStringLiteral("qt6ct")};
        QTest::newRow("display") << QStringList{QStringLiteral("-display"), QStringLiteral(":87")};
        QTest::newRow("session") << QStringList{QStringLiteral("-session"), QStringLiteral("quibrelle-1")};
        QTest::newRow("widgetcount") << QStringList{QStringLiteral("-widgetcount")};
        QTest::newRow("unknown_words") << QStringList{QStringLiteral("bonjour"), QStringLiteral("--help"),
                                                      QStringLiteral("-x"), QStringLiteral("--")};
        QTest::newRow("all_at_once") << QStringList{QStringLiteral("-reverse"), QStringLiteral("-qwindowtitle"),
                                                    QStringLiteral("X"), QStringLiteral("-geometry"),
                                                    QStringLiteral("+0+0"), QStringLiteral("-stylesheet"), sheet,
                                                    QStringLiteral("-style"), QStringLiteral("windows")};
    }

    void qtOptionsChangeNothing()
    {
        QFETCH(QStringList, arguments);
        Seen seen;
        QVERIFY2(start(arguments, seen), qPrintable(seen.errors));
        QCOMPARE(seen.title, bare.title);
        QCOMPARE(seen.geometry, bare.geometry);
        QCOMPARE(seen.icon, bare.icon);
        QCOMPARE(seen.client.size(), bare.client.size());
        QVERIFY(seen.client == bare.client);
        QCOMPARE(seen.errors, bare.errors);
        QCOMPARE(seen.exitCode, 0);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    TestCommandLine test;
    return QTest::qExec(&test, argc, argv);
}

#include "commandline_test.moc"
