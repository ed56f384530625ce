// A long session: answers on the main window's buttons, with the About panel opened and
// closed along the way, and a cue that returns at once. Between two checkpoints after a
// warm-up, the heap the process holds may grow by less than a few bytes per answer; a
// leak of even one small block per answer fails. The state is checked against the chart
// model as it goes, so the answers are real ones.
#include "chartmodel.h"
#include "tapplication.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <malloc.h>

#include <cstddef>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; g++ ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds on the heap right now: what it allocated and has not freed.
// Unlike resident memory, this does not move with the machine's load or the kernel's
// paging, and allocator caches returned to the system don't count.
long long heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own allocator replaces malloc; freed blocks waiting in its
    // quarantine are not counted as allocated.
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// The answers before the first checkpoint are the warm-up, which fills one-time caches.
// The sanitized build runs several times slower; its shorter session still spans thousands
// of passes through the chart, and LeakSanitizer checks every block at exit.
#if defined(__SANITIZE_ADDRESS__)
constexpr int firstCheck = 10000, lastCheck = 30000;
#else
constexpr int firstCheck = 20000, lastCheck = 100000;
#endif
// Far below one leaked block per answer (glibc's smallest block is 32 bytes with its
// header), far above what caches settling after the warm-up could add.
constexpr double allowedBytesPerAnswer = 2.0;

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
    void heapStaysFlat()
    {
        QVERIFY(w.open());
        w.form->setCue([this] { ++heard; });
        QVERIFY(answerUntil(firstCheck));
        const long long first = heapInUse();
        QVERIFY(answerUntil(lastCheck));
        const long long last = heapInUse();
        const double perAnswer = double(last - first) / double(lastCheck - firstCheck);
        qInfo("heap in use: %lld bytes after %d answers, %lld after %d: %+.3f bytes per answer (limit %.1f)", first,
              firstCheck, last, lastCheck, perAnswer, allowedBytesPerAnswer);
        QVERIFY2(perAnswer < allowedBytesPerAnswer,
                 qPrintable(QStringLiteral("the heap grew by %1 bytes per answer").arg(perAnswer)));
    }
};

int main(int argc, char *argv[])
{
    return runWindowTests<TestSoak>(argc, argv);
}

#include "soak_test.moc"
