// The menu bar of a form. It keeps the desktop's menu font instead of inheriting the
// form's own font, which belongs to the form alone, and opens its first menu on F10, as
// the desktops do; F10 again leaves the menu as two Escapes do. A bare Alt selects it,
// also while a screen reader watches the keys; Alt with another key never does.
// Entries are the toolkit's menus and actions (see tmenuitem.h).
#pragma once

#include <QMenuBar>

class TMainMenu : public QMenuBar
{
    Q_OBJECT

public:
    explicit TMainMenu(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void actionEvent(QActionEvent *event) override;

private:
    void openFirstMenu();
    void leave();
};
