// A long session: 100,000 answers on the main window's buttons, with the About panel
// opened and closed along the way, and a cue that returns at once. After a warm-up the
// resident memory (/proc/self/statm) must grow by less than 1%. The state is checked
// against the chart model as it goes, so the answers are real ones.
#include "chartmodel.h"
#include "tapplication.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

long residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

    OpenWindow w;
    ChartModel model;
    std::mt19937 random{20240611};
    int answered = 0;
    int heard = 0; // cues played; a counter, so the recorder itself does not grow

    Shown shownNow() const
    {
        const TColor c = w.form->Label1->color();
        return {w.question(), QColor(c.red, c.green, c.blue), w.form->BitBtn0->isVisible(),
                w.form->Label2->isVisible(), w.clientSize()};
    }

    // Answers until `total` answers have been given; false at the first mismatch.
    bool answerUntil(int total)
    {
        while (answered < total) {
            const bool no = model.noShown() && !model.closesOnNo() && (random() & 1);
            QAbstractButton *button = no ? static_cast<QAbstractButton *>(w.form->BitBtn0) : w.form->BitBtn1;
            // One answer in ten by the mouse; the others as an accelerator presses the button.
            if (answered % 10 == 0)
                w.click(button);
            else
                button->click();
            no ? model.no() : model.yes();
            ++answered;
            if (answered % 100 == 0)
                QCoreApplication::processEvents(); // paints and deferred deletes, as the loop would
            if (answered % 1000 == 0) {
                w.form->Aproposde1Click(nullptr);
                model.about();
                QCoreApplication::processEvents();
                w.click(w.form->BitBtn3);
                model.ok();
            }
            if (answered % 1000 == 0 && (shownNow() != model.shown() || heard != model.cues())) {
                qWarning("after %d answers: shows %s, model says %s", answered, qPrintable(describe(shownNow())),
                         qPrintable(describe(model.shown())));
                return false;
            }
        }
        return true;
    }

private slots:
    void hundredThousandAnswers()
    {
        QVERIFY(w.open());
        w.form->setCue([this] { ++heard; });
        const auto start = std::chrono::steady_clock::now();
        QVERIFY(answerUntil(10000));
        const long warm = residentBytes();
        QVERIFY(answerUntil(100000));
        const long end = residentBytes();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double growth = 100.0 * double(end - warm) / double(warm);
        qInfo("%d answers in %.1f s; resident %ld kB after warm-up, %ld kB at the end (%+.3f%%)", answered, seconds,
              warm / 1024, end / 1024, growth);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed memory in quarantine; its leak check stands in here.
        QSKIP("resident memory is not the program's own under AddressSanitizer");
#endif
        QVERIFY2(growth < 1.0, qPrintable(QStringLiteral("resident memory grew by %1%").arg(growth)));
    }
};

int main(int argc, char *argv[])
{
    return runWindowTests<TestSoak>(argc, argv);
}

#include "soak_test.moc"
