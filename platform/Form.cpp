/*
 * Carries the form's calls over to its Qt main window and turns Qt's close and resize events into
 * the form's handlers. A close, from the user or from Close, reaches closeEvent, which lets
 * CloseRequested decide whether the event is accepted. The client area is the window's central
 * widget, so client heights leave out whatever lies above it.
 */
#include "platform/QtInternals.h"

#include <QCloseEvent>
#include <QPalette>

void FormWindow::closeEvent(QCloseEvent* Event)
{
    if (Form.Internals().CloseRequested(Form))
        Event->accept();
    else
        Event->ignore();
}

void FormWindow::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    if (Form.OnResize)
        Form.OnResize(&Form);
}

bool TForm::Impl::CloseRequested(TForm& Form)
{
    auto& app = Application->Internals();
    // During an idle cycle the close is only noted and open boxes are told to close. Returning
    // false keeps the window, and OnClose has not been asked yet.
    if (app.InIdleCycle()) {
        app.DeferClose();
        app.CloseBoxes();
        return false;
    }
    TCloseAction action = &Form == Application->MainForm() ? caFree : caHide;
    if (Form.OnClose)
        Form.OnClose(&Form, action);
    // Only caNone refuses the close; the other actions all let it go ahead.
    if (action == caNone)
        return false;
    if (&Form == Application->MainForm())
        Application->Terminate();
    return true;
}

TForm::TForm() : impl(std::make_unique<Impl>(*this))
{
    auto* client = new QWidget(impl->Window);
    client->setAutoFillBackground(true);
    impl->Window->setCentralWidget(client);
}

TForm::~TForm() = default;

std::string TForm::Caption() const
{
    return impl->Window->windowTitle().toStdString();
}

void TForm::SetCaption(const std::string& Caption)
{
    impl->Window->setWindowTitle(QString::fromStdString(Caption));
}

void TForm::SetBounds(int Left, int Top, int Width, int Height)
{
    QWidget* window = impl->Window;
    QRect frame = window->frameGeometry();
    QRect client = window->geometry();
    // Width and Height include the frame, while resize takes the size without it, so the frame's
    // share is subtracted.
    int frameWidth = frame.width() - client.width();
    int frameHeight = frame.height() - client.height();
    window->move(Left, Top);
    window->resize(Width - frameWidth, Height - frameHeight);
}

void TForm::SetClientSize(int Width, int Height)
{
    // The central widget's y is the height taken above it: with y at 20, a client height of 300
    // needs a window of 320, and ClientHeight subtracts the 20 again.
    impl->Window->resize(Width, Height + impl->Window->centralWidget()->y());
}

int TForm::ClientWidth() const
{
    return impl->Window->width();
}

int TForm::ClientHeight() const
{
    return impl->Window->height() - impl->Window->centralWidget()->y();
}

void TForm::SetColor(unsigned Color)
{
    // Only the client area takes the colour: a window palette would also
    // paint the menu bar.
    QWidget* client = impl->Window->centralWidget();
    QPalette palette = client->palette();
    // Red is in the low byte: 0x808000 gives red 0, green 128, blue 128.
    palette.setColor(QPalette::Window,
                     QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF));
    client->setPalette(palette);
}

void TForm::Show()
{
    impl->Window->show();
}

bool TForm::Visible() const
{
    return impl->Window->isVisible();
}

void TForm::Close()
{
    impl->Window->close();
}

void TForm::Refresh()
{
    impl->Window->repaint();
}
