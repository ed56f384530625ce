#include "tlabel.h"

#include "contrast.h"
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

void TLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor background = toQColor(m_color, palette());
    painter.fillRect(rect(), background);
    // The box keeps its own colour whatever the desktop's scheme, so the scheme's text
    // colour may vanish on it (light text of a dark scheme on yellow or white).
    painter.setPen(readableTextColor(palette().color(foregroundRole()), background));
    // Each line is placed by its full width, spaces at either end included: the caption
    // is shown exactly as stored, so "Fin. " centres a half space further left than
    // "Fin." would (Qt's own layout drops a trailing space).
    const QFontMetrics metrics(font());
    const QRect box = contentsRect();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    int baseline = box.top() + metrics.ascent();
    for (const QString &line : text().split(QLatin1Char('\n'))) {
        const int width = metrics.horizontalAdvance(line);
        const int x = horizontal & Qt::AlignHCenter ? box.left() + (box.width() - width) / 2
                      : horizontal & Qt::AlignRight ? box.right() + 1 - width
                                                    : box.left();
        painter.drawText(x, baseline, line);
        baseline += metrics.lineSpacing();
    }
}
