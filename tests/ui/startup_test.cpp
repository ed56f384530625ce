// Start-up as whoever launches the program sees it: a failure while creating the main
// window gives one error box and exit status 1; no display gives one line and status 1.
#include "unuseddisplay.h"

#include <QProcess>
#include <QTest>

// Each test runs a separate executable through QProcess and judges it from outside: the lines it
// prints, how it ended and its exit code. The child gets a copy of this process's environment with
// chosen variables removed or set, so the rows don't disturb one another.
class TestStartup : public QObject
{
    Q_OBJECT

    static QProcessEnvironment environment(const QStringList &set, const QStringList &unset)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removal comes before insertion, so a name in both lists ends with its new value:
        // no_server_at_display drops the inherited DISPLAY, then sets its own.
        for (const QString &name : unset)
            env.remove(name);
        // The split is at the first equals sign, and later ones stay in the value. "DISPLAY="
        // therefore gives a variable that is set but empty, unlike one that is absent.
        for (const QString &pair : set)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        return env;
    }

private slots:
    void failureWhileCreatingTheWindow()
    {
        QProcess program;
        program.setProcessEnvironment(environment({QStringLiteral("QT_QPA_PLATFORM=offscreen")}, {}));
        program.start(QStringLiteral(FAILING_STARTUP), {});
        // False after 20 seconds, so a child stuck behind an open box fails the test here.
        QVERIFY(program.waitForFinished(20000));
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The whole list is compared, so a second box would add a line and fail.
        QCOMPARE(lines, QStringList{QStringLiteral("box|quibrelle11|%1|la fenêtre principale n'a pas pu être créée")
                                        .arg(int(3) /* QMessageBox::Critical */)});
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
    }

    void noDisplay_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QStringList>("unset");
        const QStringList desktop{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                  QStringLiteral("QT_QPA_PLATFORM")};
        const QString noServer = QStringLiteral("DISPLAY=") + QString::fromStdString(unusedXDisplay());
        QTest::newRow("nothing_set") << QStringList{} << desktop;
        QTest::newRow("display_empty") << QStringList{QStringLiteral("DISPLAY=")} << desktop;
        QTest::newRow("no_server_at_display") << QStringList{noServer} << desktop;
        QTest::newRow("xcb_asked_no_server")
            << QStringList{noServer, QStringLiteral("QT_QPA_PLATFORM=xcb")} << desktop;
        QTest::newRow("wayland_socket_gone") << QStringList{QStringLiteral("WAYLAND_DISPLAY=quibrelle-gone")} << desktop;
        QTest::newRow("wayland_asked_no_compositor")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland")} << desktop;
    }

    void noDisplay()
    {
        QFETCH(QStringList, set);
        QFETCH(QStringList, unset);
        QProcess program;
        program.setProcessEnvironment(environment(set, unset));
        program.start(QStringLiteral(PROGRAM), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core dump
        QCOMPARE(program.exitCode(), 1);
        const QStringList lines = QString::fromUtf8(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("quibrelle: no display")), qPrintable(lines.first()));
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

// The guiless main creates no GUI application, so the test itself runs without a display.
QTEST_GUILESS_MAIN(TestStartup)
#include "startup_test.moc"
