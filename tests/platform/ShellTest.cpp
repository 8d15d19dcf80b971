/*
 * Runs WinExec against a PATH the tests control, where a shell script named pavucontrol stands in
 * for the mixer. SetUp writes the script and saves the PATH, each test then sets its own, and
 * TearDown puts the old one back. The script leaves a note in the folder, which is how a test
 * learns that it ran.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

namespace fs = std::filesystem;

// A folder on the PATH holding a stand-in for the desktop's sound mixer
// that notes its arguments and then stays running for a while.
class FakeMixer : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        Dir = fs::temp_directory_path() / ("talvek-shell-" + std::to_string(getpid()));
        fs::create_directories(Dir);
        const fs::path mixer = Dir / "pavucontrol";
        // The note appears whole or not at all (written aside, then moved).
        std::ofstream(mixer) << "#!/bin/sh\necho \"started $#\" > \"" << (Dir / "note.new").string()
                             << "\"\nmv \"" << (Dir / "note.new").string() << "\" \""
                             << (Dir / "note").string() << "\"\nsleep 5\n";
        fs::permissions(mixer, fs::perms::owner_all);
        OldPath = getenv("PATH");
    }
    void TearDown() override
    {
        setenv("PATH", OldPath.c_str(), 1);
        fs::remove_all(Dir);
    }
    bool NoteAppears()
    {
        for (int i = 0; i < 100 && !fs::exists(Dir / "note"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(Dir / "note");
    }
    fs::path Dir;
    std::string OldPath;
};

TEST_F(FakeMixer, MixerCommandStartsTheDesktopMixerWithoutWaiting)
{
    // The folder goes first so that the script is found before an installed mixer.
    setenv("PATH", (Dir.string() + ":" + OldPath).c_str(), 1);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_GT(WinExec("ctmxcm.exe", SW_SHOWNORMAL), 31u);
    // The script sleeps 5 s after its note, so a WinExec that waited for its end would exceed
    // these 2 s.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    ASSERT_TRUE(NoteAppears());
    std::string note;
    std::getline(std::ifstream(Dir / "note"), note);
    EXPECT_EQ(note, "started 0");
}

TEST_F(FakeMixer, NoMixerOnThePathChangesNothing)
{
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(WinExec("ctmxcm.exe", SW_SHOWNORMAL), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(Dir / "note"));
}

TEST_F(FakeMixer, CommandLineGoesToNoShell)
{
    setenv("PATH", (Dir.string() + ":" + OldPath).c_str(), 1);
    const fs::path marker = Dir / "injected";
    // A shell would end the first command at the semicolon and then run touch, creating the
    // marker.
    EXPECT_EQ(WinExec(("nonexistent-program; touch " + marker.string()).c_str(), SW_SHOWNORMAL),
              ERROR_FILE_NOT_FOUND);
    // Gives a command started in the background time to create the marker before its absence
    // counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(marker));
}

} // namespace
