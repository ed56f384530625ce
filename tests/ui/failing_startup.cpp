// The program's own start-up, with a main window whose creation fails. Every message box
// that appears is reported on standard output as "box|title|icon|text" and then closed,
// so that a test can count the boxes and read the exit status.
#include "program.h"

#include <QApplication>
#include <QMessageBox>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

void reportBoxes()
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible()) {
                std::printf("box|%s|%d|%s\n", qPrintable(box->windowTitle()), int(box->icon()), qPrintable(box->text()));
                std::fflush(stdout);
                box->accept();
            }
        }
    });
    poll->start(20);
}

class FailingForm : public TForm1
{
public:
    FailingForm()
    {
        reportBoxes();
        throw std::runtime_error("la fenêtre principale n'a pas pu être créée");
    }
};

} // namespace

int main(int argc, char *argv[])
{
    return runProgram<FailingForm>(argc, argv);
}
