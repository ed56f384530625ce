// The form: a main window whose client area holds controls at fixed places. With AutoSize
// the client area is always the bounding box of the visible controls, measured from its
// origin, and the frame cannot give it another size. Enter and Escape reach the
// form's default and cancel buttons; Tab that finds no other control has a screen reader
// read the focused one's description again. It knows nothing of what the controls mean.
#pragma once

#include "tcolor.h"

#include <QMainWindow>

class TBitBtn;

class TForm : public QMainWindow, public TColors
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);

    // The outer window's place on the screen, frame included.
    void setLeft(int left);
    void setTop(int top);

    void setColor(TColor color);
    TColor color() const { return m_color; }

    void setAutoSize(bool autoSize);
    bool autoSize() const { return m_autoSize; }

    void setFontHeight(int pixels);

    void setVisible(bool visible) override;

protected:
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyAutoSize();
    TBitBtn *visibleButton(bool (TBitBtn::*role)() const) const;

    TColor m_color = clBtnFace;
    bool m_autoSize = false;
};
