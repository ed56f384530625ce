/*
 * Builds a real TForm1, waits until it is exposed, then answers it by synthesised mouse clicks or
 * by direct handler calls. An event filter on Label1 raises m_paints at each paint event, and
 * answer() compares that count and the label's text before and after a click. CurrentStep and
 * Form1 are globals that the constructor overwrites, so two walks cannot be in use at once.
 */
#include "answerwalk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <stdexcept>

namespace {

class PaintCounter : public QObject
{
public:
    explicit PaintCounter(long &paints) : m_paints(paints) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        // False lets the label go on to handle the event, so counting does not suppress the paint.
        return false;
    }

private:
    long &m_paints;
};

} // namespace

AnswerWalk::AnswerWalk(bool silent)
{
    CurrentStep = 1;
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    if (silent)
        m_form->setCue([] {});
    m_paintCounter = std::make_unique<PaintCounter>(m_paints);
    m_form->Label1->installEventFilter(m_paintCounter.get());
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        throw std::runtime_error("the window was never shown");
    // Flushes the opening paints, so they are not credited to the first answer.
    paintPending();
}

AnswerWalk::~AnswerWalk()
{
    m_form->Label1->removeEventFilter(m_paintCounter.get());
}

QAbstractButton *AnswerWalk::nextButton() const
{
    // No at step 1 leads through 4, 5, 6, 7, 8 and 3 back to 1 on Yes alone.
    return CurrentStep == 1 ? static_cast<QAbstractButton *>(m_form->BitBtn0) : m_form->BitBtn1;
}

bool AnswerWalk::answer()
{
    // Picked before the click, because the click moves CurrentStep.
    QAbstractButton *button = nextButton();
    const QString before = m_form->Label1->text();
    const long paintsBefore = m_paints;
    // The click goes to the window's handle, so the button's centre is converted to the form's
    // coordinates.
    const QPoint centre = button->mapTo(m_form.get(), button->rect().center());
    QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    paintPending();
    return m_paints > paintsBefore && m_form->Label1->text() != before;
}

void AnswerWalk::handlerOnly()
{
    if (CurrentStep == 1)
        m_form->BitBtn0Click(m_form->BitBtn0);
    else
        m_form->BitBtn1Click(m_form->BitBtn1);
}

void AnswerWalk::paintPending()
{
    // The repaint is a posted update request; deliver it, and whatever it depends on, now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
