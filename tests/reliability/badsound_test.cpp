// Bad sound files and bad sound devices against the running window: TForm1 with its
// own cue (tick.wav, looked up from the current folder), on a private X server, with a
// private sound device for every row. For each: the answer is applied, the wait for it
// is bounded, the window then takes real X input and repaints, and the device hears
// the cue, the default tone or nothing, as the sound call promises; a sound server that
// stalls is heard again once it answers. The loader's own
// refusals are proved in tests/platform/sound; this is about the program around them.
#include "badsoundfiles.h"
#include "chartmodel.h"
#include "defaulttone.h"
#include "privatesound.h"
#include "soundfile.h"
#include "tapplication.h"
#include "testsounds.h"
#include "windowfixture.h"

#include <sndfile.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The program is started from a scratch folder, where its tick.wav is looked for first.
class InScratchDir
{
public:
    InScratchDir() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~InScratchDir() { fs::current_path(previous_); }
    const fs::path &path() const { return dir_.path(); }

private:
    ScratchDir dir_;
    fs::path previous_;
};

void run(const QStringList &command)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    process.waitForFinished(10000);
}

Pcm shippedTick() { return *loadSoundFile(QUIBRELLE_TICK_WAV); }

// Why neither sound server can be had here.
QByteArray noServer()
{
    return QByteArray::fromStdString(*unavailable(SoundServer::PulseAudio) + "; "
                                     + *unavailable(SoundServer::PipeWire));
}

// Long enough that an answer returning before its end was plainly not held up by it.
const Pcm &longCue()
{
    static const Pcm pcm = testSignal(3.0);
    return pcm;
}

// The sound call waits at most a cue's length and one second; beyond that and the slack
// a loaded machine needs, the wait was not bounded.
constexpr qint64 kBoundMs = 1000 + kLoadSlack.count();

} // namespace

class TestBadSound : public QObject
{
    Q_OBJECT

    OpenWindow w;

    // The window as the program makes it: TForm1 keeps its own cue.
    void open()
    {
        CurrentStep = 1;
        w.form = std::make_unique<TForm1>();
        Form1 = w.form.get();
        w.form->show();
        QVERIFY(waitUntilActive(w.form.get()));
    }

    Shown shownNow() const
    {
        const TColor c = w.form->Label1->color();
        return {w.question(), QColor(c.red, c.green, c.blue), w.form->BitBtn0->isVisible(),
                w.form->Label2->isVisible(), w.clientSize()};
    }

    // Yes delivered in-process: the click returns once the handler has, cue and all.
    qint64 timedYes(ChartModel &model)
    {
        QElapsedTimer clock;
        clock.start();
        w.click(w.form->BitBtn1);
        const qint64 waited = clock.elapsed();
        model.yes();
        return waited;
    }

    // Yes as real input through the X server; returns how long until the move showed.
    qint64 yesByX(ChartModel &model, int withinMs)
    {
        model.yes();
        const QPoint at = w.form->BitBtn1->mapToGlobal(w.form->BitBtn1->rect().center());
        QElapsedTimer clock;
        clock.start();
        run({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        if (!QTest::qWaitFor([&] { return shownNow() == model.shown(); }, withinMs))
            return -1;
        return clock.elapsed();
    }

    // The question box as the X server shows it: the window has repainted.
    QColor drawnColour() const
    {
        const int menu = w.form->menuBar()->height();
        return w.form->screen()->grabWindow(w.form->winId(), 4, menu + 4, 1, 1).toImage().pixelColor(0, 0);
    }

    void checkShown(const ChartModel &model)
    {
        QCOMPARE(describe(shownNow()), describe(model.shown()));
        QTRY_COMPARE(drawnColour(), model.shown().colour);
    }

private slots:
    void init()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
    }

    void cleanup()
    {
        w.form.reset();
    }

    void badFile_data()
    {
        QTest::addColumn<int>("row"); // -1: the shipped tick.wav, else a row of badSoundFiles()
        QTest::newRow("shipped_tick") << -1;
        for (std::size_t i = 0; i < badSoundFiles().size(); ++i)
            QTest::newRow(badSoundFiles()[i].name) << int(i);
    }

    // Every bad file gives the default tone, in full, for each answer, with no more wait
    // than the tone's own length; the shipped file gives itself. On either sound server.
    void badFile()
    {
        const std::optional<SoundServer> server = someServer();
        if (!server)
            QSKIP(noServer().constData());
        // Each row in a process of its own, as the program would meet the file: whatever
        // one row does to the sound call (a missed deadline) can't reach the next.
        if (qEnvironmentVariableIsEmpty("QUIBRELLE_BADSOUND_ROW")) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUIBRELLE_BADSOUND_ROW"), QString::fromLatin1(QTest::currentDataTag()));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("badFile:") + QString::fromLatin1(QTest::currentDataTag())});
            QVERIFY(child.waitForFinished(120000));
            const QString out = QString::fromLocal8Bit(child.readAll());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
            return;
        }
        QFETCH(int, row);
        InScratchDir cwd;
        if (row < 0)
            fs::copy_file(QUIBRELLE_TICK_WAV, cwd.path() / "tick.wav");
        else
            badSoundFiles()[std::size_t(row)].make(cwd.path());
        const Pcm expected = row < 0 ? shippedTick() : defaultTone();
        const qint64 bound = qint64(expected.seconds() * 1000) + kBoundMs;
        PrivateSoundServer pulse(*server);
        open();
        ChartModel model;

        const qint64 first = timedYes(model);
        checkShown(model);
        const qint64 second = yesByX(model, int(bound) + 2000); // xdotool's own start included
        QVERIFY2(second >= 0, "real input after the cue was not answered");
        checkShown(model);
        qInfo("waits %lld ms and %lld ms (cue %.0f ms)", first, second, expected.seconds() * 1000);
        QVERIFY2(first >= qint64(expected.seconds() * 1000) - 5, "the cue was not waited for");
        QVERIFY(first < bound);
        QCOMPARE(countCues(pulse.recordedMono(), expected.samples, lossesOn(*server)), 2);
    }

    void device_data()
    {
        QTest::addColumn<QString>("situation");
        for (const char *s : {"no_sound_server", "server_paused_mid_cue", "server_killed_mid_cue", "device_busy",
                              "hour_long_file", "pipewire_paused_mid_cue", "pipewire_killed_mid_cue"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }

    // Sound devices that fail. Each row runs in a process of its own (see CMakeLists.txt),
    // so that what one row leaves behind in the sound call can't reach the next.
    void device()
    {
        QFETCH(QString, situation);
        InScratchDir cwd;
        ChartModel model;
        const qint64 cueMs = qint64(longCue().seconds() * 1000);
        writeWav(cwd.path() / "tick.wav", longCue(), SF_FORMAT_WAV | SF_FORMAT_PCM_16);

        if (situation == QLatin1String("no_sound_server")) {
            PrivateAlsa alsa;
            alsa.configure("pcm.!default { type pulse }\nctl.!default { type pulse }\n");
            open();
            const qint64 first = timedYes(model);
            checkShown(model);
            const qint64 second = yesByX(model, int(cueMs));
            qInfo("silence; waits %lld ms and %lld ms", first, second);
            QVERIFY(first < cueMs);
            QVERIFY2(second >= 0, "real input was not answered before a cue could have played");
            return;
        }

        // The hour-long file needs a sound server, whichever; the stalls are PulseAudio's
        // or PipeWire's, and the busy device is PulseAudio's pass-through.
        const bool hourLong = situation == QLatin1String("hour_long_file");
        const std::optional<SoundServer> server = hourLong ? someServer()
            : situation.startsWith(QLatin1String("pipewire")) ? SoundServer::PipeWire : SoundServer::PulseAudio;
        if (!server)
            QSKIP(noServer().constData());
        if (const std::optional<std::string> why = unavailable(*server))
            QSKIP(why->c_str());
        PrivateSoundServer pulse(*server);
        if (hourLong) {
            makeHourLongWav(cwd.path()); // replaces the cue
            open();
            const qint64 first = timedYes(model);
            checkShown(model);
            // The window takes real input again: the About panel, by the menu, through X.
            const QPoint bar = w.form->menuBar()->mapToGlobal(
                w.form->menuBar()->actionGeometry(w.form->Menu1->menuAction()).center());
            run({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(bar.x()),
                 QString::number(bar.y()), QStringLiteral("click"), QStringLiteral("1")});
            QTRY_VERIFY(w.form->Menu1->isVisible());
            const QPoint item = w.form->Menu1->mapToGlobal(w.form->Menu1->actionGeometry(w.form->Aproposde1).center());
            run({QStringLiteral("xdotool"), QStringLiteral("mousemove"), QString::number(item.x()),
                 QString::number(item.y()), QStringLiteral("click"), QStringLiteral("1")});
            model.about();
            QTRY_COMPARE(describe(shownNow()), describe(model.shown()));
            const std::vector<std::int16_t> heard = pulse.recordedMono();
            qInfo("heard %zu samples, not silent; wait %lld ms", heard.size(), first);
            QVERIFY(first >= kMaxCueSeconds * 1000 - 5);
            QVERIFY(first < kMaxCueSeconds * 1000 + kBoundMs);
            QVERIFY(std::any_of(heard.begin(), heard.end(), [](std::int16_t s) { return s != 0; }));
            return;
        }

        if (situation == QLatin1String("device_busy")) {
            // Another program holds the sound server's only output for itself: a
            // pass-through stream, which takes the sink exclusively.
            run({QStringLiteral("pactl"), QStringLiteral("set-sink-formats"), QStringLiteral("ci"),
                 QStringLiteral("pcm;ac3-iec61937")});
            QProcess holder;
            holder.setStandardInputFile(QStringLiteral("/dev/zero"));
            holder.start(QStringLiteral("pacat"), {QStringLiteral("--passthrough"), QStringLiteral("--format=s16le"),
                                                   QStringLiteral("--rate=48000"), QStringLiteral("--channels=2"),
                                                   QStringLiteral("-d"), QStringLiteral("ci")});
            QVERIFY(holder.waitForStarted());
            QTest::qWait(500);
            QCOMPARE(holder.state(), QProcess::Running);
            open();
            const qint64 first = timedYes(model);
            checkShown(model);
            holder.kill(); // the device is free again
            holder.waitForFinished();
            QTest::qWait(200);
            const qint64 second = yesByX(model, int(cueMs + kBoundMs) + 2000);
            qInfo("busy: silence, wait %lld ms; freed: the cue, wait %lld ms", first, second);
            QVERIFY(first < cueMs);
            QVERIFY(second >= cueMs);
            QCOMPARE(countCues(pulse.recordedMono(), longCue().samples, lossesOn(*server)), 1);
            return;
        }

        const bool kill = situation.endsWith(QLatin1String("killed_mid_cue"));
        open();
        std::thread midCue([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill ? pulse.kill() : pulse.pause();
        });
        const qint64 first = timedYes(model);
        midCue.join();
        checkShown(model);
        const std::vector<std::int16_t> heard = kill ? std::vector<std::int16_t>{} : pulse.recordedMono();
        const qint64 second = yesByX(model, int(cueMs)); // the server is stuck, or there is none left
        checkShown(model);
        // The server answers again, and so does the cue. A stopped server, woken, may
        // first play on from what it held of the cue given up on, before it reads that
        // the cue's stream is gone: that has played out by the time the next answer comes.
        kill ? pulse.restart() : pulse.resume();
        QTest::qWait(500);
        const std::size_t playedOn = pulse.recordedMono().size();
        const qint64 third = yesByX(model, int(cueMs + kBoundMs) + 2000);
        checkShown(model);
        qInfo("waits %lld ms (cue %lld ms), %lld ms while stuck, %lld ms once it answers", first, cueMs, second, third);
        QVERIFY(first < cueMs + kBoundMs);
        QVERIFY2(second >= 0, "real input was not answered before a cue could have played");
        if (!kill)
            QVERIFY2(startOfCue(heard, longCue().samples), "not the start of the cue, then silence");
        QVERIFY2(third >= cueMs, "the answer after the server came back did not wait for its cue");
        const std::vector<std::int16_t> after = pulse.recordedMono();
        QCOMPARE(countCues({after.begin() + std::ptrdiff_t(std::min(playedOn, after.size())), after.end()},
                           longCue().samples, lossesOn(*server)),
                 1);
    }
};

int main(int argc, char *argv[])
{
    routeSoundThroughFixtures(); // before the toolkit and the test framework start their threads
    return runWindowTests<TestBadSound>(argc, argv);
}

#include "badsound_test.moc"
