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
    // afterwards, stripped of its native codes, once the reader lets it through. A replayed
    // Alt press would arm the bar a second time, and a replayed release, coming after the
    // next Alt press, would select it behind the next answer. Only the keyboard's own Alt,
    // with its scan code, arms or selects the bar.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool alt = key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta;
        if (alt && key->nativeScanCode() == 0)
            return false;
        // Alt held with another key (an accelerator, F10) is no bare Alt: the bar forgets
        // the press, as it does when that key reaches it, though a shortcut takes the key.
        const bool modifier = alt || key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                              key->key() == Qt::Key_AltGr || key->key() == Qt::Key_Super_L ||
                              key->key() == Qt::Key_Super_R;
        if (event->type() == QEvent::ShortcutOverride && !modifier) {
            QKeyEvent press(QEvent::KeyPress, key->key(), key->modifiers());
            QMenuBar::eventFilter(watched, &press);
        }
    }
    return QMenuBar::eventFilter(watched, event);
}
