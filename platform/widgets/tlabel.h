// The label: a caption in its own font over a box painted entirely in its Color.
// Text is centred from the top edge and broken only at its line feeds, never wrapped;
// the box keeps the size it was given (no AutoSize). The text takes the desktop's
// window-text colour, or black or white where that would not read on the Color.
#pragma once

#include "tcolor.h"
#include "text.h"

#include <QLabel>

class TLabel : public QLabel, public TColors
{
    Q_OBJECT

public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TLabel(QWidget *parent = nullptr);

    void setCaption(text::Text cp1252);
    void setCaption(const QString &caption); // from the form description
    QString caption() const { return text(); }

    void setColor(TColor color);
    TColor color() const { return m_color; }

    using QLabel::setAlignment;
    void setAlignment(TAlignment alignment);

    void setFontHeight(int pixels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TColor m_color = clBtnFace;
};
