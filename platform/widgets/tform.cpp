#include "tform.h"

#include "namedcolor.h"
#include "screenreadernotice.h"
#include "tbitbtn.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>

TForm::TForm(QWidget *parent) : QMainWindow(parent) {}

void TForm::setLeft(int left)
{
    move(left, y());
}

void TForm::setTop(int top)
{
    move(x(), top);
}

void TForm::setColor(TColor color)
{
    m_color = color;
    update();
}

void TForm::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    applyAutoSize();
}

void TForm::setFontHeight(int pixels)
{
    QFont f = font();
    f.setPixelSize(pixels);
    setFont(f);
}

void TForm::setVisible(bool visible)
{
    if (visible)
        applyAutoSize();
    QMainWindow::setVisible(visible);
}

void TForm::childEvent(QChildEvent *event)
{
    QMainWindow::childEvent(event);
    // Controls are created on the client area before it becomes the central widget, so
    // every direct child is watched for the controls placed on it.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched->parent() == this) {
            QObject *control = static_cast<QChildEvent *>(event)->child();
            if (control->isWidgetType())
                control->installEventFilter(this);
        }
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (watched->parent() && watched->parent() == centralWidget()) {
            applyAutoSize();
            announceShown(static_cast<QWidget *>(watched), event->type() == QEvent::ShowToParent);
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm::applyAutoSize()
{
    QWidget *client = centralWidget();
    if (!m_autoSize || !client)
        return;
    QRect box(0, 0, 0, 0);
    for (QObject *child : client->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control && control->isVisibleTo(client))
            box = box.united(control->geometry());
    }
    client->setFixedSize(box.right() + 1, box.bottom() + 1);
    // The window's own size follows: client area plus the menu bar, fixed, so that
    // neither the frame nor a maximise can change it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->activate();
}

TBitBtn *TForm::visibleButton(bool (TBitBtn::*role)() const) const
{
    const QList<TBitBtn *> buttons = findChildren<TBitBtn *>();
    for (TBitBtn *button : buttons) {
        if ((button->*role)() && button->isVisible() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Only keys no focused control took arrive here.
    TBitBtn *button = nullptr;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        button = visibleButton(&TBitBtn::isDefaultButton);
        break;
    case Qt::Key_Escape:
        button = visibleButton(&TBitBtn::isCancelButton);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Tab arrives here only when it found no other control to move to, and a screen
        // reader would then say nothing: saying the focused control's description again
        // tells that it is the only stop.
        if (auto *focused = qobject_cast<TBitBtn *>(focusWidget()))
            announce(focused, focused->description());
        break;
    default:
        break;
    }
    if (button && event->modifiers() == (event->modifiers() & Qt::KeypadModifier)) {
        button->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), toQColor(m_color, palette()));
    }
    QMainWindow::paintEvent(event);
}

void TForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A window manager or platform that ignores the fixed size still gets it back.
    const QSize fixed = minimumSize();
    if (!m_autoSize || fixed != maximumSize() || size() == fixed)
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    resize(fixed);
}
