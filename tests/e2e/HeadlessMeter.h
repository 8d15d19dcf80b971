// The real program measuring with no display at all through a private
// sound server: started, its record and its lines on standard error read,
// ended by a signal.
#pragma once

#include "e2e/RealMeter.h"
#include "e2e/RecordRows.h"
#include "support/PulseServer.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A cycle's bounds: an open waits for the server 500 ms at most, a block
// that does not come ends the wait after a second.
inline const long long LongestGapMs = ProgramIsSanitized() ? 2000 : 1500;

struct BoxLine {
    long long Seconds; // since the epoch
    std::string Text;
};

class HeadlessMeter : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    bool StartAudio(int Amplitude);
    // A square wave of this amplitude on the first channel.
    void Feed(int Amplitude);
    // Starts the program with no display of any kind named to it, with
    // --headless and Options; Before comes ahead of the program (variables,
    // a wrapper).
    void StartHeadless(const std::vector<std::string>& Before = {});

    // Starts the program fed with a square wave of Amplitude, serving at a
    // free port and keeping a record; once its first good rows are in, the
    // address it said it serves at ("127.0.0.1:PORT"), or empty when it did
    // not say or measure.
    std::string StartServing(int Amplitude);

    // Waits until Count rows of the record at Path (the test's record when
    // empty) after its first After pass Accept.
    bool AwaitRows(std::size_t After, int Count, std::function<bool(const RecordRow&)> Accept,
                   std::chrono::seconds Within = std::chrono::seconds(20),
                   const std::string& Path = "");
    // The whole rows of the test's record so far.
    std::vector<RecordRow> RowsSoFar(const std::string& Path = "");
    // Sends Signal; the exit code once the program has ended, -1 when it
    // has not within the bound.
    int EndBy(int Signal);

    // The lines on standard error, each of which must be a box's: the
    // local time, then the text.
    std::vector<BoxLine> BoxLines();
    // Rows follow one another without a gap longer than a failed cycle.
    static void ExpectNoLongGap(const std::vector<RecordRow>& Rows);

    PulseServer Audio;
    pid_t Meter = -1;
    std::string Dir, Log, ErrorFile;
    std::vector<std::string> Options; // after --headless; --log Log unless a test says
};

bool IsOk(const RecordRow& Row);
