#include "tbitbtn.h"

#include <QFile>
#include <QIcon>
#include <QShortcutEvent>
#include <QStyle>

namespace {

// Qt's own pictures, taken from its resources rather than through the style: under a
// desktop icon theme the style mixes a themed No with a built-in Yes, and the three
// kinds must look like one set everywhere.
QIcon builtInPicture(const char *name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    QIcon icon;
    for (const int size : {16, 32, 128}) {
        const QString file = QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-%1-%2.png")
                                 .arg(QLatin1String(name))
                                 .arg(size);
        if (QFile::exists(file))
            icon.addFile(file);
    }
    return icon.isNull() ? style->standardIcon(fallback) : icon;
}

} // namespace

TBitBtn::TBitBtn(QWidget *parent) : QPushButton(parent)
{
    // Outside a dialog Qt only lets a button take Enter when it is auto-default.
    setAutoDefault(true);
}

void TBitBtn::setKind(Kind kind)
{
    struct Look {
        Kind kind;
        const char *caption;
        const char *picture;
        QStyle::StandardPixmap fallback;
    };
    // No accelerator on "OK": "&OK" beside "&Oui" would make Alt+O a focus toggle.
    static constexpr Look looks[] = {
        {bkYes, "&Oui", "yes", QStyle::SP_DialogYesButton},
        {bkNo, "&Non", "no", QStyle::SP_DialogNoButton},
        {bkOK, "OK", "ok", QStyle::SP_DialogOkButton},
    };
    m_kind = kind;
    for (const Look &look : looks) {
        if (look.kind != kind)
            continue;
        const QString caption = QString::fromLatin1(look.caption);
        setText(caption);
        // What a screen reader says: the caption without its accelerator mark.
        setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        setIcon(builtInPicture(look.picture, look.fallback, style()));
    }
    m_default = kind == bkYes || kind == bkOK;
    m_cancel = kind == bkNo;
    setDefault(m_default);
}

void TBitBtn::setFontHeight(int pixels)
{
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
}

bool TBitBtn::event(QEvent *event)
{
    // An accelerator presses the button at once. Qt's own press lasts 100 ms on a timer,
    // and input already queued (a click, another key) would be answered before it.
    if (event->type() == QEvent::Shortcut && isEnabled() && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        click();
        return true;
    }
    return QPushButton::event(event);
}
