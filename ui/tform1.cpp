#include "tform1.h"

#include "screenreadernotice.h"
#include "sndplaysound.h"
#include "tapplication.h"
#include "version.h"

#include <QAccessible>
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
    for (TBitBtn *answer : {BitBtn1, BitBtn0}) {
        connect(answer, &TBitBtn::leftUnread, this, [this] { m_unheard += std::exchange(m_onFocusedButton, {}); });
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMoved(now); });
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
    disconnect(qApp, nullptr, this, nullptr);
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
    BitBtn3->setDescription(Label2->caption());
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
    // answer buttons, read on their own, carry the question they answer.
    Label1->setCaption(cp1252);
    BitBtn1->setDescription(Label1->caption());
    BitBtn0->setDescription(Label1->caption());
}

void TForm1::answered(QWidget *focusedBefore)
{
    if (!isVisible())
        return;
    // A button that took the focus in this answer is read with the new text when a screen
    // reader comes to it, however late: nothing more is to be said. Anywhere else the text
    // is announced, on the focused button, after whatever the reader is still to read there.
    auto *focused = qobject_cast<TBitBtn *>(focusWidget());
    const bool focusBrings = focused && focused != focusedBefore && focused != BitBtn3;
    if (!focusBrings)
        tell(Label1->caption());
}

void TForm1::tell(const QString &text)
{
    if (!QAccessible::isActive())
        return;
    auto *focused = qobject_cast<TBitBtn *>(focusWidget());
    if (!focused) {
        // The menu has the focus: the text waits for the next button to take it.
        m_unheard.append(text);
        return;
    }
    announceDescription(focused, text);
    if (focused != BitBtn3)
        m_onFocusedButton.append(text);
}

void TForm1::focusMoved(QWidget *now)
{
    auto *button = qobject_cast<TBitBtn *>(now);
    if (!button)
        return;
    // What a reader never heard on the button the focus left comes first here, in order: an
    // answer button is read with the first of those texts, and the rest are announced after
    // it; OK is read with the panel, and all of them follow.
    QStringList unheard = std::exchange(m_unheard, {});
    m_onFocusedButton.clear();
    if (button != BitBtn3) {
        if (unheard.isEmpty() || unheard.last() != button->description())
            unheard.append(button->description());
        if (unheard.size() > 1)
            button->holdForReader(unheard.first());
        m_onFocusedButton.append(unheard.takeFirst());
    }
    // Qt tells the reader of the focus only after this: the rest follows that event.
    if (!unheard.isEmpty()) {
        QMetaObject::invokeMethod(this, [this, unheard] {
            for (const QString &text : unheard)
                tell(text);
        }, Qt::QueuedConnection);
    }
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
