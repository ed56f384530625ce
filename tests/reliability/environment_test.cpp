// The program in odd environments: LANG=C, a Turkish locale (built for the test with
// localedef when the machine has none), no HOME, no XDG_RUNTIME_DIR. In each, the real
// program starts on a private X server and answers, and a window of the same code
// shows every text of the chart exactly, whatever the locale makes of bytes.
// Run with --walk, this program is that window.
#include "chartmodel.h"
#include "tapplication.h"
#include "testsounds.h"
#include "tform1.h"
#include "tooloutput.h"

#include <QAbstractButton>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>

namespace {

// Walks the chart for a few hundred answers by mouse, keys and accelerators, comparing
// every text with the model's; prints the locale in force and "walked" when all matched.
int walk(int argc, char **argv)
{
    TApplication application(argc, argv);
    application.initialize();
    std::printf("locale %s\n", std::setlocale(LC_CTYPE, nullptr));
    TForm1 form;
    form.setCue([] {});
    form.show();
    if (!QTest::qWaitForWindowActive(&form))
        return 2;
    if (form.windowTitle() != QLatin1String("Quibrelle 3.0"))
        return std::printf("title %s\n", qPrintable(form.windowTitle())), 3;
    std::mt19937 random(7);
    ChartModel model;
    std::set<std::int32_t> visited;
    for (int i = 0; i < 400; ++i) {
        const bool no = model.noShown() && !model.closesOnNo() && (random() & 1);
        switch (random() % 3) {
        case 0: QTest::mouseClick(no ? form.BitBtn0 : form.BitBtn1, Qt::LeftButton); break;
        case 1: QTest::keyClick(&form, no ? Qt::Key_Escape : Qt::Key_Return); break;
        default: QTest::keyClick(&form, no ? Qt::Key_N : Qt::Key_O, Qt::AltModifier); break;
        }
        no ? model.no() : model.yes();
        visited.insert(model.step());
        if (form.Label1->caption() != model.shown().text) {
            std::printf("answer %d shows \"%s\", the chart says \"%s\"\n", i, qPrintable(form.Label1->caption()),
                        qPrintable(model.shown().text));
            return 4;
        }
        form.setFocus(); // Enter goes to Yes, not to whichever button was clicked last
    }
    form.Aproposde1Click(nullptr);
    if (!form.Label2->caption().startsWith(QString::fromUtf8("Quibrelle, par l'\u00e9quipe Quibrelle\nMai 2006\n")))
        return std::printf("about \"%s\"\n", qPrintable(form.Label2->caption())), 5;
    std::printf("walked %zu steps\n", visited.size());
    return 0;
}

} // namespace

class TestEnvironment : public QObject
{
    Q_OBJECT

    ScratchDir locales;
    ScratchDir sound; // the program's sound device: ALSA's null device, no sound server
    QString turkish; // the locale's name, and LOCPATH if it had to be built
    QString locpath;

    QProcessEnvironment environment(const QStringList &set, const QStringList &unset) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {QStringLiteral("LANG"), QStringLiteral("LANGUAGE"), QStringLiteral("LC_ALL"),
                                    QStringLiteral("LC_CTYPE"), QStringLiteral("LC_MESSAGES")})
            env.remove(name);
        for (const QString &name : unset)
            env.remove(name);
        for (QString pair : set) {
            pair.replace(QStringLiteral("@TR@"), turkish);
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        }
        if (set.join(QLatin1Char(' ')).contains(QStringLiteral("@TR@")) && !locpath.isEmpty())
            env.insert(QStringLiteral("LOCPATH"), locpath);
        // The program answers with its cue: never on the machine's own sound device.
        env.insert(QStringLiteral("ALSA_CONFIG_PATH"), QString::fromStdString((sound / "asound.conf").string()));
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + QString::fromStdString((sound / "no-server").string()));
        return env;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
        std::ofstream(sound / "asound.conf") << "pcm.!default { type null }\n";
        const QStringList installed = toolOutput({QStringLiteral("locale"), QStringLiteral("-a")}).split('\n');
        if (installed.contains(QStringLiteral("tr_TR.utf8"))) {
            turkish = QStringLiteral("tr_TR.UTF-8");
            return;
        }
        // The locale's sources come with Debian's "locales"; the compiled locale stays in
        // a folder of the test's own.
        turkish = QStringLiteral("tr_TR.UTF-8");
        locpath = QString::fromStdString(locales.path().string());
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"),
                                                      QStringLiteral("UTF-8"), locpath + QStringLiteral("/tr_TR.UTF-8")});
        QVERIFY(localedef.waitForFinished(60000));
        QVERIFY2(QFile::exists(locpath + QStringLiteral("/tr_TR.UTF-8/LC_CTYPE")),
                 qPrintable(QString::fromLocal8Bit(localedef.readAllStandardError())));
    }

    void oddEnvironment_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QStringList>("unset");
        QTest::addColumn<QString>("locale"); // what the program must find in force
        const QString home = QStringLiteral("HOME"), runtime = QStringLiteral("XDG_RUNTIME_DIR");
        QTest::newRow("lang_c") << QStringList{QStringLiteral("LANG=C")} << QStringList{} << QStringLiteral("C");
        QTest::newRow("lc_all_posix") << QStringList{QStringLiteral("LC_ALL=POSIX")} << QStringList{} << QStringLiteral("C");
        QTest::newRow("turkish") << QStringList{QStringLiteral("LC_ALL=@TR@")} << QStringList{} << QStringLiteral("tr_TR");
        QTest::newRow("no_home") << QStringList{QStringLiteral("LANG=C.UTF-8")} << QStringList{home} << QString();
        QTest::newRow("no_xdg_runtime_dir") << QStringList{QStringLiteral("LANG=C.UTF-8")} << QStringList{runtime}
                                            << QString();
        QTest::newRow("turkish_no_home_no_runtime_dir")
            << QStringList{QStringLiteral("LC_ALL=@TR@")} << QStringList{home, runtime} << QStringLiteral("tr_TR");
    }

    void oddEnvironment()
    {
        QFETCH(QStringList, set);
        QFETCH(QStringList, unset);
        QFETCH(QString, locale);
        const QProcessEnvironment env = environment(set, unset);

        // Every text, exactly.
        QProcess walker;
        walker.setProcessEnvironment(env);
        walker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--walk")});
        QVERIFY(walker.waitForFinished(60000));
        const QString out = QString::fromUtf8(walker.readAllStandardOutput());
        QVERIFY2(walker.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(walker.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("walked 18 steps")), qPrintable(out));
        if (!locale.isEmpty())
            QVERIFY2(out.startsWith(QStringLiteral("locale ") + locale), qPrintable(out));

        // The program itself starts, shows its yellow box, answers Yes, and ends when closed.
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const QString window =
            toolOutput({QStringLiteral("timeout"), QStringLiteral("20"), QStringLiteral("xdotool"),
                        QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--pid"), QString::number(program.processId())})
                .section('\n', 0, 0);
        QVERIFY2(!window.isEmpty(), qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
        QCOMPARE(toolOutput({QStringLiteral("xprop"), QStringLiteral("-id"), window, QStringLiteral("-notype"),
                             QStringLiteral("_NET_WM_NAME")}),
                 QStringLiteral("_NET_WM_NAME = \"Quibrelle 3.0\""));
        const int height = toolOutput({QStringLiteral("xdotool"), QStringLiteral("getwindowgeometry"), window})
                               .section(QStringLiteral("Geometry: "), 1)
                               .section('x', 1, 1)
                               .toInt();
        QVERIFY(height > 145);
        const auto boxColour = [&] { // the question box's lower left corner, drawn by the X server
            return QGuiApplication::primaryScreen()->grabWindow(window.toULongLong(), 4, height - 5, 1, 1).toImage().pixelColor(0, 0);
        };
        QTRY_COMPARE(boxColour(), QColor(255, 255, 0));
        toolOutput({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                    QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE(boxColour(), QColor(255, 255, 255));
        toolOutput({QStringLiteral("wmctrl"), QStringLiteral("-i"), QStringLiteral("-c"), window});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--walk") == 0)
        return walk(argc, argv);
    TApplication application(argc, argv);
    application.initialize();
    TestEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "environment_test.moc"
