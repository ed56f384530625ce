#include "tform1.h"

#include "screenreadernotice.h"
#include "sndplaysound.h"
#include "tapplication.h"
#include "version.h"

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

// How long a screen reader is given to follow the focus to the button it moved to, and
// read it with its description, before that description changes again.
constexpr int kFollowFocusMs = 500;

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
    m_followingFocus.setSingleShot(true);
    m_followingFocus.setInterval(kFollowFocusMs);
    connect(&m_followingFocus, &QTimer::timeout, this, &TForm1::catchUpWithScreenReader);
    describeAnswersWithQuestion();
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
    announceMove(focused);
}

void TForm1::BitBtn0Click(QObject *)
{
    QWidget *focused = focusWidget();
    answerNo(*this, m_cue);
    announceMove(focused);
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
    BitBtn3->setAccessibleDescription(Label2->caption());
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
    // Qt's label announces its new text (its accessible name) to assistive technology.
    Label1->setCaption(cp1252);
    describeAnswersWithQuestion();
}

void TForm1::announceMove(QWidget *focusedBefore)
{
    // A screen reader speaks a change of the focused control's description. When the
    // move took the focus elsewhere (No hidden under it), the newly focused button is
    // read with its description anyway, so the text is announced only where the focus
    // stayed, and once. On OK, whose own description stays the panel's text, the new
    // text is still what is heard.
    if (!isVisible() || !focusedBefore)
        return;
    if (focusWidget() != focusedBefore || !focusedBefore->isVisible()) {
        // Moved again before the reader followed the last move: it reads the button it
        // comes to with the latest text.
        m_toAnnounce.clear();
        m_followingFocus.stop();
        describeAnswersWithQuestion();
        m_followingFocus.start();
        return;
    }
    if (m_followingFocus.isActive())
        m_toAnnounce.append(Label1->caption());
    else
        announceDescription(focusedBefore, Label1->caption());
}

void TForm1::describeAnswersWithQuestion()
{
    // A screen reader reads a button's description on focus, so an answer button heard
    // on its own still carries the question it answers. A reader reads the description
    // when it gets to the focus event, which may be after the next answer: until it has
    // had time to, the description it is to read stays, and the later texts follow it.
    if (m_followingFocus.isActive())
        return;
    BitBtn1->setAccessibleDescription(Label1->caption());
    BitBtn0->setAccessibleDescription(Label1->caption());
}

void TForm1::catchUpWithScreenReader()
{
    describeAnswersWithQuestion();
    QWidget *focused = focusWidget();
    const QStringList texts = std::exchange(m_toAnnounce, {});
    if (!isVisible() || !focused || !focused->isVisible())
        return;
    for (const QString &text : texts)
        announceDescription(focused, text);
}

void TForm1::setNoButtonVisible(bool visible)
{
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
