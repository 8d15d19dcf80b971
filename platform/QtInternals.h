// What the Qt side of the layer shares between its files; never included by
// the instrument's code.
#pragma once

#include "platform/Application.h"
#include "platform/Form.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <vector>

class FormWindow : public QMainWindow
{
public:
    explicit FormWindow(TForm& Form) : Form(Form) {}

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TForm& Form;
};

struct TForm::Impl {
    explicit Impl(TForm& Form) : Window(new FormWindow(Form)) {}
    ~Impl() { delete Window; }
    // Runs OnClose and ends the application for the main form; false keeps
    // the window open.
    bool CloseRequested(TForm& Form);

    FormWindow* Window;
};

struct TApplication::Impl : public QObject {
    Impl(TApplication& Owner, int& argc, char** argv);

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
    QApplication Qt;
    QTimer IdleTimer;
    std::vector<TForm*> Forms;
    std::vector<QPointer<QMessageBox>> OpenBoxes;
    bool FirstPaintSeen = false;
    bool WaitingForMessage = false;
    bool ClosePending = false;
    bool Ended = false;
    int IdleDepth = 0;
};
