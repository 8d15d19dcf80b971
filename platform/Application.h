// The application object: message loop, idle processing, message boxes.
#pragma once

#include "platform/Classes.h"
#include "platform/Form.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_ICONERROR = 0x00000010;
inline constexpr unsigned MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;
#endif

class TApplication : public TObject
{
public:
    TApplication(int& argc, char** argv, bool Headless);
    ~TApplication() override;

    void Initialize();

    // Creates a form; Reference already points to it while its OnCreate
    // runs. The first form created becomes the main form.
    template <class TF> void CreateForm(TF*& Reference)
    {
        Reference = new TF();
        AdoptForm(Reference);
        if (Reference->OnCreate)
            Reference->OnCreate(Reference);
    }

    // Shows the main form and handles messages until the application ends;
    // a headless application shows nothing and goes to idle processing at
    // once. A request to end the program (see CatchEndRequests) closes the
    // main form as the user would, once the cycle under way is over.
    void Run();
    void Terminate();
    bool Terminated() const;
    // Started with no window: nobody sees or answers a box.
    bool Headless() const;

    // A modal box with one text; returns the button chosen. Headless, the
    // box is one line on standard error, the local time and the text, and
    // is answered with OK at once: nobody is there to answer it.
    int MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags);

    TForm* MainForm() const;
    TIdleEvent OnIdle;

    struct Impl;
    Impl& Internals() { return *impl; }

private:
    void AdoptForm(TForm* Form);
    std::unique_ptr<Impl> impl;
    // The forms made so far, the main form first; deleted with the
    // application, before the platform's own part.
    struct FormList {
        FormList() = default;
        FormList(const FormList&) = delete;
        FormList& operator=(const FormList&) = delete;
        ~FormList();
        std::vector<TForm*> Items;
    } Forms;
};

extern TApplication* Application;

// The platform's start-up: creates Application. Call once, first. Headless,
// the application needs no display and shows no window.
void StartPlatform(int& argc, char** argv, bool Headless = false);

// From now on SIGTERM, SIGINT and SIGHUP (on Windows a console's Ctrl-C,
// Ctrl-Break, close, logoff and shutdown) ask the program to end, as a
// close of its main form does, once Run handles messages; one that comes
// before is carried out then. For the program's start: a test that never
// runs the loop would no longer end on them.
void CatchEndRequests();

// Ends the program at once with the given exit code.
[[noreturn]] void Halt(int ExitCode);
