#include "tbitbtn.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFile>
#include <QIcon>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QStyle>

namespace {

// Qt's own button interface reads the widget's accessible description; this one reads the
// button's, so that a change sends no event of Qt's own: the form says what a reader is to
// hear of it (Qt 6.4's event carries no text, later ones would repeat an announcement).
class AccessibleBitBtn : public QAccessibleWidget
{
public:
    explicit AccessibleBitBtn(TBitBtn *button) : QAccessibleWidget(button, QAccessible::PushButton) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Description:
            return button()->description();
        case QAccessible::Accelerator:
            return QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.defaultButton = button()->isDefault();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << pressAction();
        return names << QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction()) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        const QKeySequence key = QKeySequence::mnemonic(button()->text());
        if (action == pressAction() && !key.isEmpty())
            return {key.toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    TBitBtn *button() const { return static_cast<TBitBtn *>(widget()); }
};

QAccessibleInterface *bitBtnInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String("TBitBtn") && object && object->isWidgetType())
        return new AccessibleBitBtn(static_cast<TBitBtn *>(object));
    return nullptr;
}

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
    static const bool installed = (QAccessible::installFactory(bitBtnInterface), true);
    Q_UNUSED(installed);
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

void TBitBtn::setDescription(const QString &text)
{
    m_description = text;
}
