/*
 * Drives the program from Qt's event loop: a zero timer calls OnIdle again and again until it
 * reports done, and the next event other than a timer's starts it anew. Message boxes wait in
 * event loops of their own, often inside OnIdle, so idle calls can nest. The event filter sees the
 * application's events, wakes the idle work and keeps user input to the open boxes. StartPlatform
 * must come first, then a main form, then Run; Terminate ends all loops.
 */
#include "platform/HeadlessBox.h"
#include "platform/MessageBoxSeam.h"
#include "platform/qt/QtInternals.h"

#include <QFileInfo>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

TApplication* Application = nullptr;

namespace
{

// Asked before a box is shown or written out; when it returns true, the box counts as answered.
MessageBoxWatcher Watcher;

bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
        return true;
    default:
        return false;
    }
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

TApplication::Impl::Impl(TApplication& Owner, int& argc, char** argv, bool Headless)
    : Owner(Owner), Headless(Headless), Qt(argc, argv)
{
    // Single shot, so each idle call decides whether another follows; with interval 0 it fires
    // once pending events are handled.
    IdleTimer.setSingleShot(true);
    IdleTimer.setInterval(0);
    QObject::connect(&IdleTimer, &QTimer::timeout, [this] { Idle(); });
    Qt.installEventFilter(this);
}

void TApplication::Impl::ArmIdle()
{
    WaitingForMessage = false;
    if (!Ended)
        IdleTimer.start();
}

void TApplication::Impl::Idle()
{
    if (Ended || !Owner.OnIdle)
        return;
    // A handler that leaves this alone is called again only after the next event.
    bool done = true;
    // A box opened by the handler runs a loop in which Idle can be entered again, taking the depth
    // to 2. A pending close waits for depth 0, so the form is not closed under a handler still
    // running.
    ++IdleDepth;
    try {
        Owner.OnIdle(&Owner, done);
    } catch (const std::exception& error) {
        // Counts as done, so a handler that keeps failing does not bring up box after box without
        // a pause.
        done = true;
        ShowBox(error.what(), QFileInfo(Qt.applicationFilePath()).fileName().toStdString(),
                MB_OK | MB_ICONERROR, false);
    }
    --IdleDepth;
    if (IdleDepth == 0 && ClosePending) {
        ClosePending = false;
        if (TForm* main = Owner.MainForm())
            main->Close();
    }
    if (Ended)
        return;
    if (done)
        WaitingForMessage = true;
    else
        ArmIdle();
}

void TApplication::Impl::CloseBoxes()
{
    // Closing only tells each box's loop to quit; ShowBox removes the entry later, so the list
    // does not change during this walk.
    for (auto& box : OpenBoxes)
        if (box)
            box->done(QMessageBox::Ok);
}

bool TApplication::Impl::eventFilter(QObject* Receiver, QEvent* Event)
{
    // Timer events do not count as messages, so a running timer alone does not wake the idle work.
    if (WaitingForMessage && Event->type() != QEvent::Timer)
        ArmIdle();
    // Measuring starts once the window has been painted for the first time.
    if (!FirstPaintSeen && Event->type() == QEvent::Paint) {
        auto* widget = qobject_cast<QWidget*>(Receiver);
        TForm* main = Owner.MainForm();
        if (widget != nullptr && main != nullptr && widget->window() == main->Internals().Window) {
            FirstPaintSeen = true;
            ArmIdle();
        }
    }
    // The boxes are modal for the user's input only: a close request for
    // the main window must still get through, or a box that comes back
    // every cycle would leave no way out of the program.
    if (!OpenBoxes.empty() && IsUserInput(Event->type())) {
        auto* widget = qobject_cast<QWidget*>(Receiver);
        // Input for objects that are not widgets passes here; Qt hands it on to a widget, where it
        // is judged again.
        if (widget != nullptr) {
            QWidget* top = widget->window();
            bool inBox = false;
            for (auto& box : OpenBoxes)
                inBox = inBox || (box && top == box);
            if (!inBox)
                return true;
        }
    }
    return QObject::eventFilter(Receiver, Event);
}

TApplication::TApplication(int& argc, char** argv, bool Headless)
    : impl(std::make_unique<Impl>(*this, argc, argv, Headless))
{
}

TApplication::~TApplication() = default;

void TApplication::Run()
{
    if (impl->Ended || MainForm() == nullptr)
        return;
    EndOnSignals(impl.get(), [this] {
        if (TForm* main = MainForm())
            main->Close();
    });
    // With no window shown there is no first paint to start the idle work, so it starts here.
    if (impl->Headless)
        impl->ArmIdle();
    else
        MainForm()->Show();
    impl->Qt.exec();
}

void TApplication::Terminate()
{
    // Set first, so that nothing set off by closing the boxes can arm the timer again.
    impl->Ended = true;
    impl->IdleTimer.stop();
    impl->CloseBoxes();
    impl->Qt.quit();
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
    return impl->ShowBox(Text, Caption, Flags, true);
}

// Returns IDOK on every path; of the flags only the error icon is looked at. The call blocks until
// the box is closed, while events go on being handled.
int TApplication::Impl::ShowBox(const std::string& Text, const std::string& Caption, unsigned Flags,
                                bool IdleInLoop)
{
    // Once the user has closed the window, the rest of the cycle's boxes
    // would only hold up the end of the program.
    if (ClosingOrEnded())
        return IDOK;
    if (Watcher && Watcher(Text, Caption))
        return IDOK;
    if (Headless) {
        // One write, so that lines of boxes never mix with other output.
        const std::string line = HeadlessBoxLine(Text, std::chrono::system_clock::now());
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
        return IDOK;
    }
    QMessageBox::Icon icon =
        (Flags & MB_ICONERROR) ? QMessageBox::Critical : QMessageBox::Information;
    TForm* main = Owner.MainForm();
    QWidget* parent = main ? main->Internals().Window : nullptr;
    auto* box = new QMessageBox(icon, QString::fromStdString(Caption), QString::fromStdString(Text),
                                QMessageBox::Ok, parent);
    // Modality of Qt's own would also block closing the main window; eventFilter holds back the
    // input instead.
    box->setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    // Listed before it is shown, or the filter would not know it and could swallow its input while
    // another box is open.
    OpenBoxes.push_back(box);
    box->show();
    // A handler waiting in this box has not returned to re-arm the timer, so without this the idle
    // work would stand still until the box is closed.
    if (IdleInLoop)
        ArmIdle();
    loop.exec();
    // With nested boxes, an outer one closed first gets here only after the inner loop has
    // returned. The entry goes before the box, so the list holds no deleted box.
    std::erase(OpenBoxes, box);
    delete box;
    return IDOK;
}

void StartPlatform(int& argc, char** argv, bool Headless)
{
    if (Application != nullptr)
        return;
    // Qt's offscreen platform draws the window into memory: no display,
    // whatever the environment names.
    if (Headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Both the platform choice above and the fonts are settled before the application object
    // exists, as Qt reads the environment when that is built.
    SubstituteFonts();
    Application = new TApplication(argc, argv, Headless);
}

void Halt(int ExitCode)
{
    // Exit does not unwind the stack: static objects are destroyed, but the callers' locals are
    // not.
    std::fflush(nullptr);
    std::exit(ExitCode);
}
