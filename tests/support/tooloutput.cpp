#include "tooloutput.h"

#include <QProcess>
#include <QProcessEnvironment>

QString toolOutput(const QStringList &command)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // C rather than C.UTF-8: only C outweighs LANGUAGE as well.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(command.first(), command.mid(1));
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
