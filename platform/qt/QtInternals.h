// What the Qt side of the layer shares between its files; never included by
// the instrument's code.
#pragma once

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Menus.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

QColor ToQColor(TColor Color);
QFont ToQFont(const TFont& Font);
// A text as a font of the symbol character set shows it: Greek letters for
// Latin ones, the similarity sign for the tilde.
QString SymbolText(const std::string& Text);
// The text as the font shows it.
QString DisplayText(const std::string& Text, const TFont& Font);
// Installs the substitutes for the typefaces the layout asks for.
void SubstituteFonts();
// Calls End in the loop of Parent's thread whenever the program has been
// asked to end by SIGTERM, SIGINT or SIGHUP since CatchEndRequests.
void EndOnSignals(QObject* Parent, std::function<void()> End);

class FormWindow : public QMainWindow
{
public:
    explicit FormWindow(TForm& Form) : Form(Form) {}

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    TForm& Form;
};

struct TForm::Impl {
    explicit Impl(TForm& Form) : Window(new FormWindow(Form)) {}
    ~Impl()
    {
        // The components go first: the window still holds their widgets.
        Components.clear();
        delete Window;
    }
    // Runs OnClose and ends the application for the main form; false keeps
    // the window open.
    bool CloseRequested(TForm& Form);
    // Places the window so that its outer size, frame included, is the one
    // asked for.
    void ApplyBounds();

    FormWindow* Window;
    std::vector<std::unique_ptr<TObject>> Components;
    TFont Font;
    bool BoundsSet = false;
    TBounds OuterBounds{};
};

struct TControl::Impl {
    explicit Impl(QWidget* Widget) : Widget(Widget) {}
    virtual ~Impl() = default;
    QPointer<QWidget> Widget;
};

// The panel's widget; children go into its client area, inside the border.
class PanelWidget : public QWidget
{
public:
    PanelWidget(QWidget* Parent, const TPanelDescription& Description);
    QWidget* Client;
    std::string Caption;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TPanelDescription Description;
};

class ImageWidget : public QWidget
{
public:
    using QWidget::QWidget;
    // Draws on the picture, which the first drawing makes in the image's
    // size. The painter stays open across drawings: a face is hundreds of
    // lines.
    QPainter& Painter();
    // The picture with every drawing so far finished; null before the first.
    const QImage& Picture();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage Image;
    std::unique_ptr<QPainter> Open;
};

struct TMenuItem::Impl {
    QAction* Action = nullptr;
    QMenu* Menu = nullptr;       // for an item with items of its own
    QMenuBar* MenuBar = nullptr; // for the root of a main menu
};

struct TApplication::Impl : public QObject {
    Impl(TApplication& Owner, int& argc, char** argv, bool Headless);

    // The idle processing: one call of OnIdle when no message waits.
    void Idle();
    void ArmIdle();
    // A close of the main form that arrived inside an idle cycle is carried
    // out when the cycle is over.
    void DeferClose() { ClosePending = true; }
    bool InIdleCycle() const { return IdleDepth > 0; }
    bool ClosingOrEnded() const { return ClosePending || Ended; }
    void CloseBoxes();
    // A box with one OK button; its loop does the idle processing too when
    // IdleInLoop is set, as the main loop does.
    int ShowBox(const std::string& Text, const std::string& Caption, unsigned Flags,
                bool IdleInLoop);

    bool eventFilter(QObject* Receiver, QEvent* Event) override;

    TApplication& Owner;
    const bool Headless;
    QApplication Qt;
    QTimer IdleTimer;
    std::vector<QPointer<QMessageBox>> OpenBoxes;
    bool FirstPaintSeen = false;
    bool WaitingForMessage = false;
    bool ClosePending = false;
    bool Ended = false;
    int IdleDepth = 0;
};
