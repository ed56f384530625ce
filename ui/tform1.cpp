#include "tform1.h"

#include "screenreadernotice.h"
#include "sndplaysound.h"
#include "tapplication.h"
#include "version.h"

#include <QApplication>
#include <QKeyEvent>

#include <utility>

TForm1 *Form1 = nullptr;

namespace {

constexpr text::Text kAboutText = u8"Quibrelle, par l'équipe Quibrelle\n"
                                  u8"Mai 2006\n"
                                  u8"Version " QUIBRELLE_VERSION_SHORT "\n"
                                  u8"https://github.com/quibrelle/quibrelle"_cp1252;

// Each handler runs inside the application's error guard, with its control as sender.
template <class Control, class Signal>
void bindHandler(TForm1 *form, Control *control, Signal signal, void (TForm1::*handler)(QObject *))
{
    QObject::connect(control, signal, form, [=] {
        TApplication::runHandler([=] { (form->*handler)(control); });
    });
}

// The sound every answer plays; the program prepares it at start-up.
constexpr const char *kCueName = "tick.wav";

void playTick()
{
    sndPlaySoundA(kCueName, SND_SYNC);
}

} // namespace

TForm1::TForm1(QWidget *parent) : TForm(parent), m_cue(playTick)
{
    setupUi(this);
    BitBtn1->setDescription(Label1->caption());
    BitBtn0->setDescription(Label1->caption());
    bindHandler(this, BitBtn1, &QAbstractButton::clicked, &TForm1::BitBtn1Click);
    bindHandler(this, BitBtn0, &QAbstractButton::clicked, &TForm1::BitBtn0Click);
    bindHandler(this, BitBtn3, &QAbstractButton::clicked, &TForm1::BitBtn3Click);
    bindHandler(this, Quitter1, &QAction::triggered, &TForm1::Quitter1Click);
    bindHandler(this, Aproposde1, &QAction::triggered, &TForm1::Aproposde1Click);
}

void TForm1::prepareCue()
{
    prepareSound(kCueName);
}

TForm1::~TForm1()
{
    // The controls outlive this class's members while the window is torn down, and hand
    // the focus on as they go.
    disconnect(BitBtn1, nullptr, this, nullptr);
    disconnect(BitBtn0, nullptr, this, nullptr);
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::setCue(Cue cue)
{
    m_cue = std::move(cue);
}

void TForm1::BitBtn1Click(QObject *)
{
    QWidget *focused = focusWidget();
    answerYes(*this, m_cue);
    answered(focused);
}

void TForm1::BitBtn0Click(QObject *)
{
    QWidget *focused = focusWidget();
    answerNo(*this, m_cue);
    answered(focused);
}

void TForm1::BitBtn3Click(QObject *)
{
    BitBtn3->setVisible(false);
    Label2->setVisible(false);
}

void TForm1::Quitter1Click(QObject *)
{
    close();
}

void TForm1::Aproposde1Click(QObject *)
{
    BitBtn3->setVisible(true);
    Label2->setCaption(kAboutText);
    Label2->setVisible(true);
    // The panel is heard as a small dialog: its OK button takes the focus and is described
    // by the panel's text, so a screen reader reads both; OK's Click then hands the focus
    // back to Oui, which is heard with the question. Opened again while OK has the focus,
    // the panel is read once, as the closing menu hands the focus back to OK.
    if (BitBtn3->description() != Label2->caption()) {
        BitBtn3->setDescription(Label2->caption());
        tellDescription(BitBtn3, Label2->caption());
    }
    BitBtn3->setFocus(Qt::OtherFocusReason);
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // The panel is heard as a dialog, and Escape dismisses a dialog: it closes the panel as
    // OK does, and never answers the question behind it (nor ends the program at "Fin").
    const bool plain = event->modifiers() == (event->modifiers() & Qt::KeypadModifier);
    if (event->key() == Qt::Key_Escape && plain && BitBtn3->isVisible()) {
        BitBtn3->click();
        return;
    }
    TForm::keyPressEvent(event);
}

void TForm1::setQuestionText(text::Text cp1252)
{
    // Qt's label announces its new text (its accessible name) to assistive technology; the
    // answer buttons, read on their own, carry the question they answer. A reader keeps
    // what it is told of each button the focus is not on, and reads that with the focus
    // when it comes there. The focused button's text is told once the answer's move is
    // done (answered()), when it is known whether the focus stayed.
    Label1->setCaption(cp1252);
    const QString text = Label1->caption();
    for (TBitBtn *answer : {BitBtn1, BitBtn0}) {
        if (answer->description() == text)
            continue;
        answer->setDescription(text);
        if (answer != focusWidget())
            tellDescription(answer, text);
    }
}

void TForm1::answered(QWidget *focusedBefore)
{
    if (!isVisible())
        return;
    // A button that took the focus in this answer is read with the new text as the focus
    // comes to it: nothing more is to be said. Anywhere else the text is said once, from
    // the focused control.
    const QString text = Label1->caption();
    QWidget *focused = focusWidget();
    const bool answerFocusedBefore = focusedBefore == BitBtn1 || focusedBefore == BitBtn0;
    if (answerFocusedBefore && focused != focusedBefore)
        tellDescription(focusedBefore, text);
    const bool focusBrings = (focused == BitBtn1 || focused == BitBtn0) && focused != focusedBefore;
    if (!focusBrings)
        announce(qobject_cast<TBitBtn *>(focused) ? focused : static_cast<QWidget *>(this), text);
}

void TForm1::setNoButtonVisible(bool visible)
{
    // Non vanishing under the focus hands it to Oui, the one answer left, and never to the
    // About panel's OK: the new text is heard on the button that answers it.
    if (!visible && BitBtn0->hasFocus())
        BitBtn1->setFocus(Qt::OtherFocusReason);
    BitBtn0->setVisible(visible);
}

void TForm1::setQuestionColor(TColor color)
{
    Label1->setColor(color);
}

void TForm1::closeWindow()
{
    close();
}
