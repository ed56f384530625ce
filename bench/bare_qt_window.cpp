// The baseline for the program's start-up and memory: a plain Qt window with the same
// controls (question box, Yes and No with pictures, hidden panel and OK, one menu),
// built in code with no form description, no platform layer and no chart.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare 3.0"));
    auto *client = new QWidget(&window);
    auto *question = new QLabel(QStringLiteral("Est-ce que ce foutu machin fonctionne ?"), client);
    question->setGeometry(0, 0, 377, 145);
    question->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    question->setAutoFillBackground(true);
    QPalette yellow = question->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    question->setPalette(yellow);
    const auto button = [&](const QString &text, QStyle::StandardPixmap picture, int x, int y) {
        auto *b = new QPushButton(application.style()->standardIcon(picture), text, client);
        b->setGeometry(x, y, 75, 25);
        return b;
    };
    button(QStringLiteral("&Oui"), QStyle::SP_DialogYesButton, 96, 96);
    button(QStringLiteral("&Non"), QStyle::SP_DialogNoButton, 200, 96);
    auto *panel = new QLabel(client);
    panel->setGeometry(40, 160, 289, 113);
    panel->hide();
    button(QStringLiteral("OK"), QStyle::SP_DialogOkButton, 152, 240)->hide();
    client->setFixedSize(377, 145);
    window.setCentralWidget(client);
    QMenu *menu = window.menuBar()->addMenu(QStringLiteral("Menu"));
    menu->addAction(QStringLiteral("Quitter"), &window, &QWidget::close);
    menu->addAction(QStringLiteral("A propos de"));
    window.move(338, 277);
    window.show();
    return QApplication::exec();
}
