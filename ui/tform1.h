// The main window: its controls come from the form description (tform1.ui.in); this adds
// the handlers bound to their clicks and the chart's four effects on Label1 and BitBtn0.
// The chart decides every move; nothing here knows a step.
#pragma once

#include "answer.h"
#include "chartwindow.h"
#include "tform.h"
#include "ui_tform1.h"

class TForm1 : public TForm, public Ui::TForm1, private ChartWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // The sound each answer plays before its move; tick.wav unless a test replaces it.
    void setCue(Cue cue);
    // Gets the sound server ready for tick.wav in the background, and returns at once.
    static void prepareCue();

    void BitBtn1Click(QObject *sender);
    void BitBtn0Click(QObject *sender);
    void BitBtn3Click(QObject *sender);
    void Quitter1Click(QObject *sender);
    void Aproposde1Click(QObject *sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setQuestionText(text::Text cp1252) override;
    void setNoButtonVisible(bool visible) override;
    void setQuestionColor(TColor color) override;
    void closeWindow() override;
    void answered(QWidget *focusedBefore);

    Cue m_cue;
};

extern TForm1 *Form1;
