#include "tmainmenu.h"

#include <QApplication>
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
