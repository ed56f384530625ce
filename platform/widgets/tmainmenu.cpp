#include "tmainmenu.h"

#include <QApplication>
#include <QKeyEvent>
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

void TMainMenu::openFirstMenu()
{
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
