#include "tlabel.h"

#include "cp1252.h"
#include "namedcolor.h"

#include <QPainter>

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text: a '<' in a caption is a character, and only line feeds break lines.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(taLeftJustify);
}

void TLabel::setCaption(text::Text cp1252)
{
    setText(fromCp1252(cp1252));
}

void TLabel::setCaption(const QString &caption)
{
    setText(caption);
}

void TLabel::setColor(TColor color)
{
    m_color = color;
    update();
}

void TLabel::setAlignment(TAlignment alignment)
{
    const Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                                     : alignment == taRightJustify ? Qt::AlignRight
                                                                   : Qt::AlignLeft;
    QLabel::setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::setFontHeight(int pixels)
{
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
}

void TLabel::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), toQColor(m_color, palette()));
    }
    QLabel::paintEvent(event);
}
