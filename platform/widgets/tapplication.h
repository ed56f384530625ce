// The application object: starts the toolkit (never handing it the command line), holds
// the title, creates the forms (the first is the main window), runs the message loop
// until the main window closes (dropping input queued behind the close), and shows errors
// in the error box, also those escaping an event handler. It does not decide what the
// program does when start-up fails.
#pragma once

#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class QWidget;

class TApplication
{
public:
    TApplication(int &argc, char **argv);
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Throws std::runtime_error when no display answers.
    void initialize();

    void setTitle(const QString &title);
    QString title() const { return m_title; }

    template <class Form, class Base>
    void createForm(Base *&reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        adopt(std::move(form));
    }

    QWidget *mainForm() const;

    // Shows the main window and dispatches events until it has closed.
    void run();

    // The error box: the message, the error icon, the title. Without a toolkit yet it
    // prints one line on the standard error stream instead.
    void showException(const std::exception &error) const;

    // Runs an event handler, showing an error that escapes it in the error box right
    // there, before it can unwind through the toolkit's event delivery, which isn't built
    // to be unwound. Without an application object the error goes on to the caller.
    static void runHandler(const std::function<void()> &handler);

private:
    void adopt(std::unique_ptr<QWidget> form);

    int &m_argc;
    char **m_argv;
    // What the toolkit is given instead: the program's name, alive as long as it is.
    int m_toolkitArgc = 1;
    std::array<char *, 2> m_toolkitArgv{};
    QString m_title;
    std::unique_ptr<QApplication> m_toolkit;
    std::vector<std::unique_ptr<QWidget>> m_forms; // released before the toolkit
};

extern TApplication *Application;
