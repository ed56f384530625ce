// The entry routine's body: start the application object, name it, create the main
// window into Form1 and run the message loop, all inside one error guard. The window
// class is a parameter only so that a test can make creation fail; the program uses TForm1.
#pragma once

#include "tapplication.h"
#include "tform1.h"

#include <exception>

template <class MainForm = TForm1>
int runProgram(int &argc, char **argv)
{
    TApplication application(argc, argv);
    try {
        Application->initialize();
        Application->setTitle(QStringLiteral("quibrelle11"));
        Application->createForm<MainForm>(Form1);
        // The sound server sets up the cue's stream while the window maps.
        TForm1::prepareCue();
        Application->run();
    } catch (const std::exception &error) {
        Application->showException(error);
        // Whoever started the program learns that it could not start.
        return 1;
    }
    return 0;
}
