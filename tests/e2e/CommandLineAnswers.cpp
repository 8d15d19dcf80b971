/*
 * Runs the given program once for each row of a table of options and compares the exit code and
 * both output streams with that row. Successful runs must write to standard output and leave
 * standard error empty, refused ones the reverse. The row's options are appended to Program, which
 * may already carry arguments of its own.
 */
#include "e2e/CommandLineAnswers.h"

#include "support/Spawn.h"

#include <gtest/gtest.h>

void ExpectCommandLineAnswers(const std::vector<std::string>& Program)
{
    struct Answer {
        std::vector<std::string> Options;
        int Exit;
        std::string Out;    // standard output begins with this
        std::string Err;    // found in the first line of standard error
        bool Usage = false; // standard error goes on with the usage
    };
    const Answer answers[] = {
        {{"--help"}, 0, "A teslameter on the sound card", ""},
        {{"--version"}, 0, "talvek " TALVEK_PROJECT_VERSION, ""},
        {{"--frobnicate"}, 2, "", "--frobnicate", true},
        {{"--calibration"}, 2, "", "--calibration", true},
        {{"--headless"}, 2, "", "--headless needs --log"},
        {{"--headless", "--log", "readings-%S.csv"}, 2, "", "--log: %S is no field"},
        {{"--coil-reference", "0"}, 2, "", "talvek: --coil-reference: ", true},
        {{"--probe", "loop"}, 2, "", "talvek: --probe: ", true},
        {{"--band", "0.5-3000"}, 2, "", "talvek: --band: ", true},
        {{"--band", "3000-100"}, 2, "", "talvek: --band: ", true},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.Options[0]);
        std::vector<std::string> command = Program;
        command.insert(command.end(), answer.Options.begin(), answer.Options.end());
        const RunResult result = RunCaptured(command);
        EXPECT_EQ(result.Exit, answer.Exit);
        // This is a prefix match, and an empty Out matches whatever was printed; the refused runs
        // get their own check for silence below.
        EXPECT_EQ(result.Out.substr(0, answer.Out.size()), answer.Out) << result.Out;
        if (answer.Options[0] == "--help") {
            for (const char* option :
                 {"--log FILE", "--calibration F", "--mode NAME", "--headless", "--serve",
                  "--version", "--coil-reference HZ", "--probe coil|flat", "--band LO-HI"})
                EXPECT_NE(result.Out.find(option), std::string::npos) << option;
        }
        if (answer.Exit == 0) {
            EXPECT_TRUE(!result.Out.empty() && result.Out.back() == '\n') << result.Out;
            EXPECT_EQ(result.Err, "");
        } else {
            EXPECT_EQ(result.Out, "");
            // Without a newline find gives npos, and substr then takes the whole text.
            const std::string firstLine = result.Err.substr(0, result.Err.find('\n'));
            EXPECT_NE(firstLine.find(answer.Err), std::string::npos) << result.Err;
            // Compared both ways, so the usage must also be absent where Usage is false, as when
            // --headless lacks --log.
            EXPECT_EQ(result.Err.find("Usage: talvek [OPTIONS]") != std::string::npos, answer.Usage)
                << result.Err;
        }
    }
}
