// An exception thrown inside an event handler: the error box shows it, titled with the
// application title, and the message loop goes on. Kept apart from the other window
// tests because it needs the application object, which shows the box.
#include "tapplication.h"
#include "windowfixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestHandlerError : public QObject
{
    Q_OBJECT

    OpenWindow w;

private slots:
    void init()
    {
        QVERIFY(w.open());
    }

    void exceptionInAHandlerIsShownAndTheLoopGoesOn()
    {
        w.form->setCue([] { throw std::runtime_error("le son a lâché"); });
        QStringList boxes;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() + '|' + box->text() + '|' + QString::number(box->icon());
                box->accept();
            }
        });
        closer.start(20);
        w.click(w.form->BitBtn1);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first(), QStringLiteral("quibrelle11|le son a lâché|%1").arg(QMessageBox::Critical));
        QCOMPARE(w.question(), QStringLiteral("Est-ce que ce foutu machin fonctionne ?"));
        w.form->setCue([] {});
        w.click(w.form->BitBtn1);
        QCOMPARE(w.question(), QStringLiteral("Surtout n'y touchez plus !"));
        QCOMPARE(boxes.size(), 1);
    }

};

int main(int argc, char *argv[])
{
    return runWindowTests<TestHandlerError>(argc, argv);
}

#include "handler_error_test.moc"
