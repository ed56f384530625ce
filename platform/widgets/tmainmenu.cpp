#include "tmainmenu.h"

#include <QApplication>

TMainMenu::TMainMenu(QWidget *parent) : QMenuBar(parent)
{
    // Marking every attribute as set stops the form's font from filling any of them in.
    QFont menuFont = QApplication::font(this);
    menuFont.setResolveMask(QFont::AllPropertiesResolved);
    setFont(menuFont);
}
