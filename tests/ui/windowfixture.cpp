#include "windowfixture.h"

#include "tooloutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {
// A loaded machine, a sanitized build and a window manager of its own may take seconds to
// map and focus a window; the wait ends as soon as it is there.
constexpr int kWindowWaitMs = 30000;
} // namespace

bool OpenWindow::open()
{
    CurrentStep = 1;
    cues.clear();
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->setCue([this] { cues.append(question()); });
    form->show();
    return QTest::qWaitForWindowActive(form.get(), kWindowWaitMs);
}

QSize OpenWindow::clientSize() const
{
    return {form->width(), form->height() - form->menuBar()->height()};
}

QString OpenWindow::question() const
{
    return form->Label1->caption();
}

QColor OpenWindow::questionColor() const
{
    return form->Label1->grab().toImage().pixelColor(4, 130);
}

void OpenWindow::click(QAbstractButton *button)
{
    const QPoint centre = button->mapTo(form.get(), button->rect().center());
    // Where a hidden button lies outside the window, a real click lands on something else.
    if (!form->rect().contains(centre))
        return;
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
}

void OpenWindow::key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(form->windowHandle(), static_cast<Qt::Key>(key), modifiers);
}

void OpenWindow::chooseMenuItem(QAction *item)
{
    QMenuBar *bar = form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(form->Menu1->menuAction()).center());
    QMenu *menu = form->Menu1;
    if (!QTest::qWaitForWindowExposed(menu, kWindowWaitMs))
        return;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
}

QString xWindowField(const QWidget *window, const QString &field)
{
    const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                                  QRegularExpression::MultilineOption);
    return line.match(toolOutput({QStringLiteral("xwininfo"), QStringLiteral("-id"), QString::number(window->winId())}))
        .captured(1)
        .trimmed();
}

bool loopEndsAfter(const std::function<void()> &action)
{
    bool timedOut = false;
    QTimer::singleShot(0, qApp, action);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QApplication::exit(2);
    });
    guard.start(10000);
    const int code = QApplication::exec();
    return !timedOut && code == 0;
}
