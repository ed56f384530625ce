// The texts read on every colour scheme: under the default light palette, a dark scheme
// set through a platform theme, and a palette whose window text is the box's own colour,
// the question at step 1, a notice and the About text are grabbed from a real X server and
// measured. Run with --measure, this program is the window, printing what it measured.
#include "contrast.h"
#include "tapplication.h"
#include "windowfixture.h"

#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

struct Surface {
    const char *name;
    QColor box;
};

const Surface kSurfaces[] = {
    {"question", QColor(255, 255, 0)},
    {"notice", QColor(255, 255, 255)},
    {"about", QColor(0, 255, 255)},
};

// The area of a label where its text lies (above the buttons drawn over it), as the X
// server shows it, once it is painted in its box colour.
QImage grabText(const OpenWindow &w, const QWidget *label, int height, const QColor &box)
{
    const QPoint at = label->mapTo(w.form.get(), QPoint(0, 0));
    QImage image;
    static_cast<void>(QTest::qWaitFor([&] {
        image = w.form->screen()->grabWindow(w.form->winId(), at.x(), at.y(), label->width(), height).toImage();
        return image.pixelColor(1, 1) == box && image.pixelColor(image.width() - 2, image.height() - 2) == box;
    }, 10000));
    return image;
}

// The pixel that stands out most from the background: the core of a stroke, where the
// text is drawn at full strength.
QColor strongestInk(const QImage &image, const QColor &background)
{
    QColor ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (contrastRatio(image.pixelColor(x, y), background) > contrastRatio(ink, background))
                ink = image.pixelColor(x, y);
    return ink;
}

// Shows the window and prints, for each surface, the contrast of its text, the colour
// the text was drawn in, the palette's window text, and whether the window face shows
// the palette's button face.
int measure(int argc, char **argv, bool adversarial)
{
    TApplication application(argc, argv);
    application.initialize();
    OpenWindow w;
    if (!w.open())
        return 2;
    for (const Surface &surface : kSurfaces) {
        if (adversarial) {
            QPalette palette = QApplication::palette();
            palette.setColor(QPalette::WindowText, surface.box);
            QApplication::setPalette(palette);
            // The new palette reaches the controls through the event queue.
            if (!QTest::qWaitFor([&] { return w.form->Label1->palette().color(QPalette::WindowText) == surface.box; }))
                return 3;
            w.form->Label1->repaint();
        }
        const QString name = QString::fromLatin1(surface.name);
        if (name == QLatin1String("notice"))
            w.click(w.form->BitBtn1);
        if (name == QLatin1String("about"))
            w.form->Aproposde1Click(nullptr);
        const bool about = name == QLatin1String("about");
        const QImage text = about ? grabText(w, w.form->Label2, 240 - 160, surface.box)
                                  : grabText(w, w.form->Label1, 96, surface.box);
        const QColor ink = strongestInk(text, surface.box);
        // The window face shows beside the About panel only.
        const QColor face = w.form->screen()
                                ->grabWindow(w.form->winId(), 20, w.form->menuBar()->height() + 200, 1, 1)
                                .toImage()
                                .pixelColor(0, 0);
        const char *faceSeen = !about ? "face-hidden"
                               : face == w.form->palette().color(QPalette::Active, QPalette::Button) ? "face-follows"
                                                                                                     : "face-differs";
        const QColor windowText = w.form->palette().color(QPalette::WindowText);
        // QString::number writes a point whatever the locale, as toDouble() reads it: the
        // application has taken LC_NUMERIC from the environment, where printf's %f would
        // write a comma.
        std::printf("%s %s %s %s %s\n", surface.name,
                    qPrintable(QString::number(contrastRatio(ink, surface.box), 'f', 2)), qPrintable(ink.name()),
                    qPrintable(windowText.name()), faceSeen);
    }
    return 0;
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

    QMap<QString, QStringList> measured; // per palette, one line per surface

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs a real X server: run under tests/ui/with-xserver");
        const QString self = QCoreApplication::applicationFilePath();
        const QList<std::pair<QString, QStringList>> palettes = {
            {QStringLiteral("light"), {self, QStringLiteral("--measure")}},
            {QStringLiteral("dark"), {QStringLiteral(WITH_DARK_SCHEME), self, QStringLiteral("--measure")}},
            {QStringLiteral("adversarial"), {self, QStringLiteral("--measure"), QStringLiteral("adversarial")}},
        };
        for (const auto &[palette, command] : palettes) {
            QProcess window;
            window.start(command.first(), command.mid(1));
            QVERIFY(window.waitForFinished(60000));
            const QString out = QString::fromUtf8(window.readAllStandardOutput());
            QVERIFY2(window.exitStatus() == QProcess::NormalExit && window.exitCode() == 0,
                     qPrintable(out + QString::fromLocal8Bit(window.readAllStandardError())));
            measured.insert(palette, out.split('\n', Qt::SkipEmptyParts));
        }
    }

    void textReadsOnItsBox_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<int>("surface");
        QTest::addColumn<QString>("windowText"); // the palette as the window got it
        QTest::addColumn<QString>("drawn");      // the colour of the text's strokes
        for (int s = 0; s < 3; ++s) {
            const char *name = kSurfaces[s].name;
            const QString box = kSurfaces[s].box.name();
            // A light scheme's black reads everywhere and is kept; light text and text in
            // the box's own colour give way to black, which stands out more on these boxes.
            QTest::addRow("light_%s", name) << QStringLiteral("light") << s << QStringLiteral("#000000")
                                            << QStringLiteral("#000000");
            QTest::addRow("dark_%s", name) << QStringLiteral("dark") << s << QStringLiteral("#ffffff")
                                           << QStringLiteral("#000000");
            QTest::addRow("adversarial_%s", name) << QStringLiteral("adversarial") << s << box
                                                  << QStringLiteral("#000000");
        }
    }

    void textReadsOnItsBox()
    {
        QFETCH(QString, palette);
        QFETCH(int, surface);
        QFETCH(QString, windowText);
        QFETCH(QString, drawn);
        const QStringList lines = measured.value(palette);
        QCOMPARE(lines.size(), 3);
        const QStringList fields = lines[surface].split(' ');
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], QString::fromLatin1(kSurfaces[surface].name));
        QCOMPARE(fields[3], windowText);
        bool number = false;
        QVERIFY2(fields[1].toDouble(&number) >= kReadableContrast && number, qPrintable(lines[surface]));
        QCOMPARE(fields[2], drawn);
        // The rest of the window keeps the scheme.
        QCOMPARE(fields[4], surface == 2 ? QStringLiteral("face-follows") : QStringLiteral("face-hidden"));
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--measure") == 0)
        return measure(argc, argv, argc > 2 && qstrcmp(argv[2], "adversarial") == 0);
    QGuiApplication application(argc, argv);
    TestContrast test;
    return QTest::qExec(&test, argc, argv);
}

#include "contrast_test.moc"
