#pragma once

#include "platform/Classes.h"
#include "platform/Controls.h"

#include <memory>
#include <string>

// A top-level window; it owns the components made for it (Own).
class TForm : public TObject, public TWinParent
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
    void SetPosition(int Left, int Top);
    void SetClientSize(int Width, int Height);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetColor(TColor Color);
    void SetFont(const TFont& Font);
    const TFont& Font() const;
    // A 32 x 32 picture in XPM form for the title bar and the task bar.
    void SetIcon(const char* const* Xpm);
    void* ClientArea() override;

    // Takes ownership of a component and returns it.
    template <class T> T* Own(T* Component)
    {
        Adopt(std::unique_ptr<TObject>(Component));
        return Component;
    }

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
    void Adopt(std::unique_ptr<TObject> Component);
    std::unique_ptr<Impl> impl;
};
