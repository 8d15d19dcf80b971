// A top-level window with a menu bar and a client area.
#pragma once

#include "platform/Classes.h"

#include <memory>
#include <string>

class TForm : public TObject
{
public:
    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    std::string Caption() const;
    void SetCaption(const std::string& Caption);
    // Position and size of the whole window, frame included.
    void SetBounds(int Left, int Top, int Width, int Height);
    void SetClientSize(int Width, int Height);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetColor(unsigned Color);

    void Show();
    bool Visible() const;
    // Asks the window to close; OnClose decides, and closing the main
    // window ends the application.
    void Close();
    // Repaints the window at once.
    void Refresh();

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;
    TNotifyEvent OnResize;

    struct Impl;
    Impl& Internals() { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};
