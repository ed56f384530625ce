// An exception thrown inside an event handler, or escaping any other event: the error
// box shows it, titled with the application title, and the message loop goes on. Kept
// apart from the other window tests because it needs the application object, which
// shows the box.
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

    // Where the error escapes: an answer's handler, which shows it itself, or an event
    // that no handler runs, caught last of all by the message loop.
    void errorIsShownAndTheLoopGoesOn_data()
    {
        QTest::addColumn<bool>("inAHandler");
        QTest::addColumn<QString>("message");
        QTest::newRow("in_an_answer_handler") << true << QStringLiteral("le son a lâché");
        QTest::newRow("in_an_event_outside_the_handlers") << false << QStringLiteral("minuterie en panne");
    }

    void errorIsShownAndTheLoopGoesOn()
    {
        QFETCH(bool, inAHandler);
        QFETCH(QString, message);
        const std::string what = message.toStdString();
        QStringList boxes;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() + '|' + box->text() + '|' + QString::number(box->icon());
                box->accept();
            }
        });
        closer.start(20);
        if (inAHandler) {
            w.form->setCue([what] { throw std::runtime_error(what); });
            w.click(w.form->BitBtn1);
        } else {
            QTimer::singleShot(0, [what] { throw std::runtime_error(what); });
        }
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first(), QStringLiteral("quibrelle11|%1|%2").arg(message).arg(QMessageBox::Critical));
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
