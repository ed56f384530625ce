// Runs a Qt Test class with the toolkit's expected platform messages left out of its log,
// so that a failure is not buried under thousands of lines the platform always prints.
// Every other message, and every test result, shows as before.
#pragma once

#include <QApplication>
#include <QTest>

class QObject;

// QTest::qExec(), with the expected platform messages filtered out.
int execQuietly(QObject *test, int argc, char *argv[]);

// QTEST_MAIN for a widgets test, run through execQuietly().
#define QUIET_TEST_MAIN(TestClass)                                                                                     \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QApplication application(argc, argv);                                                                          \
        application.setAttribute(Qt::AA_Use96Dpi, true);                                                              \
        TestClass test;                                                                                                \
        return execQuietly(&test, argc, argv);                                                                         \
    }
