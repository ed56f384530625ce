#include "tmainmenu.h"

#include <QApplication>
#include <QActionEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>

TMainMenu::TMainMenu(QWidget *parent) : QMenuBar(parent)
{
    // Marking every attribute as set stops the form's font from filling any of them in.
    QFont menuFont = QApplication::font(this);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    setFont(menuFont);

    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, this, &TMainMenu::openFirstMenu);
}

void TMainMenu::actionEvent(QActionEvent *event)
{
    QMenuBar::actionEvent(event);
    // An open drop-down is a window of its own, where the bar's F10 does not reach.
    if (event->type() == QEvent::ActionAdded && event->action()->menu()) {
        auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), event->action()->menu());
        f10->setContext(Qt::WindowShortcut);
        connect(f10, &QShortcut::activated, this, &TMainMenu::leave);
    }
}

void TMainMenu::leave()
{
    // As two Escapes: the first closes the drop-down and leaves the bar selected, the
    // second hands the focus back to the control that had it.
    const auto escape = [](QWidget *to) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &press);
    };
    for (QAction *entry : actions()) {
        if (entry->menu() && entry->menu()->isVisible())
            escape(entry->menu());
    }
    if (hasFocus())
        escape(this);
    else
        setActiveAction(nullptr);
}

void TMainMenu::openFirstMenu()
{
    if (hasFocus() || activeAction()) {
        leave();
        return;
    }
    for (QAction *entry : actions()) {
        if (entry->isVisible() && entry->isEnabled() && entry->menu()) {
            setActiveAction(entry);
            return;
        }
    }
}

bool TMainMenu::eventFilter(QObject *watched, QEvent *event)
{
    // While a screen reader listens, Qt hands each key to it first and replays the key
    // afterwards, stripped of its native codes, once the reader lets it through. The replay
    // of an Alt press would arm the bar a second time, and the replayed release would then
    // take the bar out of the keyboard mode the real release had just put it in. Only the
    // keyboard's own Alt, with its scan code, arms the bar.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta) && key->nativeScanCode() == 0)
            return false;
    }
    return QMenuBar::eventFilter(watched, event);
}
