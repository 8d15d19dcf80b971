// The real program on a private X display, measuring through a private
// PulseAudio server: starting it, reading what the screen shows, answering
// its boxes, closing it.
#pragma once

#include "support/PulseServer.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

// The Linux program under test: the one built here, or the one named by
// TALVEK_PROGRAM_UNDER_TEST (the program taken out of a package, or the
// one built with the sanitizers).
std::string ProgramUnderTest();
// Whether that program was built with AddressSanitizer: it is slower then,
// and checks for leaks on its way out.
bool ProgramIsSanitized();

// How long closing the window may take until the program has ended.
inline const std::chrono::milliseconds CloseBound{ProgramIsSanitized() ? 5000 : 1000};
// A signal asks the program to end: the cycle under way first ends.
inline const std::chrono::milliseconds SignalBound{ProgramIsSanitized() ? 5000 : 2000};

class RealMeter : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The command that starts the program.
    virtual std::vector<std::string> Program() const;

    bool StartAudio(int Amplitude);
    // A square wave of this amplitude on the first channel.
    void Feed(int Amplitude);
    void StartMeter();

    // Waits until the needle stands at Target (in needle units) and returns
    // the screen then; a null image if it does not within the time.
    QImage AwaitNeedle(int Target, std::chrono::seconds Within = std::chrono::seconds(10));
    // The digits of the small display on a screen that shows the meter.
    std::string SmallDigits(const QImage& Screen);
    // Rows of the screen above the meter picture (the menu bar).
    int PictureTopOf(const QImage& Screen);
    // Columns of the screen left of the meter picture (a window frame).
    int PictureLeftOf(const QImage& Screen);
    // The unit label's panel on a screen that shows the meter.
    QImage UnitLabel(const QImage& Screen);
    // Whether the main window is on the display now.
    bool MainWindowShown() const;
    // Boxes of this title that are open now.
    std::vector<unsigned long> Boxes(const std::string& Title = "Information") const;
    // Where a box's text stands, right of the icon and above the button, on
    // a box whose window is at Box.
    virtual QRect BoxTextArea(QRect Box) const;
    // Waits for a box and returns its text, or "" when none comes.
    std::string AwaitBoxText(std::chrono::milliseconds Within,
                             const std::string& Title = "Information");
    // Answers every box until the needle stands at Target.
    bool AnswerBoxesUntilNeedle(int Target, std::chrono::seconds Within);
    // Starts the program with no sound server to be had: the two boxes of a
    // failed open come one after the other, and closing the window while the
    // second is up ends the program with exit code 0.
    void ExpectNoServerBoxesThenClose(std::chrono::milliseconds FirstBoxWithin,
                                      std::chrono::milliseconds CloseWithin);
    // The server is killed while the program measures and started again 2 s
    // later: a box reports the fault, then the new signal is measured.
    void ExpectRecoveryFromKilledServer(std::chrono::seconds FirstReadingWithin,
                                        std::chrono::milliseconds CloseWithin);
    // The source delivers nothing for 3 s: the stall is reported, then the
    // signal is measured.
    void ExpectRecoveryFromStalledFeed(std::chrono::seconds FirstReadingWithin,
                                       std::chrono::milliseconds CloseWithin);
    // Opens the calibration bar from the menu with the mouse, clicks its
    // right arrow fifty times (factor 1.50), checks the reading and the
    // bar's text, closes the bar with its button and then the program.
    void ExpectCalibrationByMouse(std::chrono::seconds FirstReadingWithin,
                                  std::chrono::milliseconds CloseWithin);
    // Closes the main window as a window manager does; the exit code, or
    // -1 when the program has not ended within the time.
    int CloseMeter(std::chrono::milliseconds Within);

    XServer Display;
    PulseServer Audio;
    pid_t Meter = -1;
    int Shots = 0;
    std::string Name(const std::string& What);
};

// Text read from the screen matches what was meant, up to two characters
// that the reader may get wrong.
bool ReadsAs(const std::string& Read, const std::string& Meant);

// The needle position a square wave of this amplitude reads in the 100 range.
int Range100Target(int Amplitude);
