#include "quiettests.h"

#include <QString>

#include <array>

namespace {

// Each is printed by a platform plugin for a request it leaves to a real window system.
constexpr std::array expectedPlatformMessages{
    // offscreen: the form fixes its size (minimum = maximum) at every show and hide.
    u"This plugin does not support propagateSizeHints()",
    // offscreen: a menu raises its pop-up and grabs the keyboard when it opens.
    u"This plugin does not support raise()",
    u"This plugin does not support grabbing the keyboard",
};

QtMessageHandler testLogHandler = nullptr;

void filterExpected(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        for (const char16_t *expected : expectedPlatformMessages)
            if (message == QStringView(expected))
                return;
    testLogHandler(type, context, message);
}

} // namespace

int execQuietly(QObject *test, int argc, char *argv[])
{
    // Qt Test installs its own message handler when it starts logging, in qInit(); the
    // filter goes in front of it.
    QTest::qInit(test, argc, argv);
    testLogHandler = qInstallMessageHandler(filterExpected);
    const int failures = QTest::qRun();
    qInstallMessageHandler(testLogHandler);
    QTest::qCleanup();
    return failures;
}
