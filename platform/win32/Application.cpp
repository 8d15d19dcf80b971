// The application object on the system's message loop.
#include "platform/HeadlessBox.h"
#include "platform/MessageBoxSeam.h"
#include "platform/win32/Internals.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

TApplication* Application = nullptr;

namespace
{

MessageBoxWatcher Watcher;

std::string ProgramName()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, length);
    return Utf8(name.substr(name.find_last_of(L"\\/") + 1));
}

// Sees the message box become active: the box's own loop sends its owner
// no idle message, so this is the one sign that it is on screen.
LRESULT CALLBACK WatchBox(int Code, WPARAM WParam, LPARAM LParam)
{
    if (Code == HCBT_ACTIVATE && Application != nullptr) {
        wchar_t name[16] = {};
        GetClassNameW(reinterpret_cast<HWND>(WParam), name, 16);
        if (std::wstring(name) == L"#32770")
            Application->Internals().BoxShown(reinterpret_cast<HWND>(WParam));
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
}

void EnableChildren(HWND Window, bool Enable)
{
    for (HWND child = GetWindow(Window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        EnableWindow(child, Enable);
}

} // namespace

void SetMessageBoxWatcher(MessageBoxWatcher NewWatcher)
{
    Watcher = std::move(NewWatcher);
}

void CloseOpenMessageBoxes()
{
    if (Application)
        Application->Internals().CloseBoxes();
}

void TApplication::Impl::Idle(bool& Done)
{
    if (Ended || !Owner.OnIdle)
        return;
    ++IdleDepth;
    try {
        Owner.OnIdle(&Owner, Done);
    } catch (const std::exception& error) {
        Done = true;
        ShowBox(error.what(), ProgramName(), MB_OK | MB_ICONERROR);
    }
    --IdleDepth;
    if (IdleDepth == 0 && ClosePending) {
        ClosePending = false;
        if (TForm* main = Owner.MainForm())
            main->Close();
    }
}

void TApplication::Impl::CloseBoxes()
{
    for (HWND box : OpenBoxes)
        if (box != nullptr)
            PostMessageW(box, WM_COMMAND, IDOK, 0);
}

void TApplication::Impl::BoxShown(HWND Box)
{
    if (OpenBoxes.empty())
        return;
    OpenBoxes.back() = Box;
    // A close that came before the box was on screen ends it now.
    if (ClosingOrEnded()) {
        PostMessageW(Box, WM_COMMAND, IDOK, 0);
        return;
    }
    // The box has disabled the main window; it is opened again for a close
    // request, or a box that comes back every cycle would leave no way out
    // of the program. Its controls stay shut until the box is answered.
    TForm* main = Owner.MainForm();
    if (main == nullptr || IsWindowEnabled(main->Internals().Window))
        return;
    EnableChildren(main->Internals().Window, false);
    EnableWindow(main->Internals().Window, TRUE);
}

int TApplication::Impl::ShowBox(const std::string& Text, const std::string& Caption, unsigned Flags)
{
    // Once the user has closed the window, the rest of the cycle's boxes
    // would only hold up the end of the program.
    if (ClosingOrEnded())
        return IDOK;
    if (Watcher && Watcher(Text, Caption))
        return IDOK;
    if (Headless) {
        WriteErrorLine(HeadlessBoxLine(Text, std::chrono::system_clock::now()));
        return IDOK;
    }
    TForm* main = Owner.MainForm();
    HWND owner = main != nullptr && main->Visible() ? main->Internals().Window : nullptr;
    OpenBoxes.push_back(nullptr);
    HHOOK watch = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
    const int answer =
        MessageBoxW(owner, Wide(Text).c_str(), Wide(Caption).c_str(), Flags | MB_SETFOREGROUND);
    UnhookWindowsHookEx(watch);
    OpenBoxes.pop_back();
    if (owner != nullptr && OpenBoxes.empty())
        EnableChildren(owner, true);
    return answer == 0 ? IDOK : answer;
}

TApplication::TApplication(int&, char**, bool Headless)
    : impl(std::make_unique<Impl>(*this, Headless))
{
}

TApplication::~TApplication() = default;

// Every message that is waiting is handled before the next idle call; a
// handler that reports itself done waits for the next message.
void TApplication::Run()
{
    if (impl->Ended || MainForm() == nullptr)
        return;
    EndOnConsoleEvents(MainForm()->Internals().Window);
    if (!impl->Headless)
        MainForm()->Show();
    MSG message;
    while (!impl->Ended) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                break;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        bool done = true;
        impl->Idle(done);
        if (done && !impl->Ended)
            WaitMessage();
    }
}

void TApplication::Terminate()
{
    impl->Ended = true;
    impl->CloseBoxes();
    PostQuitMessage(0);
    EndingDone();
}

bool TApplication::Terminated() const
{
    return impl->Ended;
}

bool TApplication::Headless() const
{
    return impl->Headless;
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, unsigned Flags)
{
    return impl->ShowBox(Text, Caption, Flags);
}

void StartPlatform(int& argc, char** argv, bool Headless)
{
    if (Application != nullptr)
        return;
    TraceCrashes();
    const std::pair<const wchar_t*, WNDPROC> classes[] = {
        {FormClass, FormProc}, {PanelClass, PanelProc}, {ImageClass, ImageProc}};
    for (auto [name, procedure] : classes) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = name;
        RegisterClassExW(&windowClass);
    }
    Application = new TApplication(argc, argv, Headless);
}

void Halt(int ExitCode)
{
    std::fflush(nullptr);
    std::exit(ExitCode);
}
