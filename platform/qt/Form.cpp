/*
 * Puts a form on a Qt main window whose central widget is the client area that controls are placed
 * in. Window events come in through FormWindow and go on to the form's handlers, while the form's
 * methods act on the window. Every close, by the user or by Close, passes through CloseRequested,
 * which may refuse it. Bounds asked for with the frame included are stored and applied again at
 * each show.
 */
#include "platform/qt/QtInternals.h"

#include <QCloseEvent>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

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

void FormWindow::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // The frame is known only once the window is on screen.
    QTimer::singleShot(0, this, [this] { Form.Internals().ApplyBounds(); });
}

void TForm::Impl::ApplyBounds()
{
    // Without a call of SetBounds the window keeps the size and place it has.
    if (!BoundsSet)
        return;
    const QRect frame = Window->frameGeometry();
    const QRect inner = Window->geometry();
    Window->move(OuterBounds.Left, OuterBounds.Top);
    // Qt sizes the window without its frame, so the frame is taken off. With a frame of 816 by 639
    // around 800 by 600, a wish for 640 by 480 becomes 624 by 441. The move needs no such
    // correction, as it places the frame's corner.
    Window->resize(OuterBounds.Width - (frame.width() - inner.width()),
                   OuterBounds.Height - (frame.height() - inner.height()));
}

bool TForm::Impl::CloseRequested(TForm& Form)
{
    auto& app = Application->Internals();
    // Inside an idle cycle the close is only noted and refused for now; open boxes are closed
    // because the cycle cannot finish while one waits.
    if (app.InIdleCycle()) {
        app.DeferClose();
        app.CloseBoxes();
        return false;
    }
    // The default depends on the form, and OnClose may change it; of the results, only caNone
    // keeps the window open.
    TCloseAction action = &Form == Application->MainForm() ? caFree : caHide;
    if (Form.OnClose)
        Form.OnClose(&Form, action);
    if (action == caNone)
        return false;
    if (&Form == Application->MainForm())
        Application->Terminate();
    return true;
}

TForm::TForm() : impl(std::make_unique<Impl>(*this))
{
    auto* client = new QWidget(impl->Window);
    // Without this the client area would not paint the background colour that SetColor puts in its
    // palette.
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
    impl->BoundsSet = true;
    impl->OuterBounds = {Left, Top, Width, Height};
    impl->ApplyBounds();
}

void TForm::SetPosition(int Left, int Top)
{
    impl->Window->move(Left, Top);
}

void TForm::SetClientSize(int Width, int Height)
{
    // The central widget's y is the height taken above it by the menu bar: with 22 pixels there, a
    // client height of 400 needs a window of 422.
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

void TForm::SetColor(TColor Color)
{
    // Only the client area takes the colour: a window palette would also
    // paint the menu bar.
    QWidget* client = impl->Window->centralWidget();
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, ToQColor(Color));
    client->setPalette(palette);
}

void TForm::SetFont(const TFont& Font)
{
    impl->Font = Font;
    impl->Window->setFont(ToQFont(Font));
}

const TFont& TForm::Font() const
{
    return impl->Font;
}

void TForm::SetIcon(const char* const* Xpm)
{
    impl->Window->setWindowIcon(QIcon(QPixmap(Xpm)));
}

void* TForm::ClientArea()
{
    return impl->Window->centralWidget();
}

void TForm::Adopt(std::unique_ptr<TObject> Component)
{
    // The form owns the component from here on and keeps it until its own end.
    impl->Components.push_back(std::move(Component));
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
    // Paints at once, without waiting for the event loop.
    impl->Window->repaint();
}
