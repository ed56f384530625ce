// Saves a rectangle of the X screen as a PNG: grab_screen X Y WIDTH HEIGHT FILE.
// A helper for the screenshot script; it shows no window and changes nothing on screen.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 6) {
        std::fputs("usage: grab_screen X Y WIDTH HEIGHT FILE\n", stderr);
        return 2;
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, args[1].toInt(), args[2].toInt(),
                                                                      args[3].toInt(), args[4].toInt());
    return shot.save(args[5]) ? 0 : 1;
}
