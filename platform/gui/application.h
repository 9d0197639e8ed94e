#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TForm;

// The application object: the title, the event loop and the standard error box.
class TApplication {
public:
    // Takes Qt's own arguments only; the program reads no command line of its own.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Shows the main form and runs the event loop until it closes. `started`, when given, runs as
    // the loop's first command, once the form is on screen, inside the standard error handling.
    int Run(TForm& mainForm, std::function<void()> started = {});

    // The executable's file name without folder and everything from the first ".", every
    // character after the first in lower case.
    static std::string TitleFromExecutable(std::string_view path);
    // The current title: the error box's caption.
    static QString Title();

    // The standard error box for whatever a handler raised: critical icon, one OK button, the
    // title as caption and the message with its full stop, as plain text (a file name is never
    // markup). Owned by the active window, or by the visible form when none is active yet. Never
    // raises.
    static void HandleException(std::exception_ptr error) noexcept;
    // The text HandleException shows for an error.
    static std::string MessageOf(std::exception_ptr error);
    // HandleException after the current event (a paint must not open a modal box).
    static void QueueException(std::exception_ptr error);

    // Runs a handler, sending anything it raises to HandleException: nothing crosses the event loop.
    template <typename F> static void Dispatch(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }

private:
    std::unique_ptr<QApplication> app_;
};
