// Rows of measuring cycles for the server's tests.
#pragma once

#include "record/ReadingLog.h"

#include <chrono>
#include <string>

namespace serve_test
{

// Takes its parts as UTC and adds them to midnight of the day, so a part beyond its usual range
// simply carries over: 1500 milliseconds add a second and a half.
inline std::chrono::system_clock::time_point Utc(int Year, int Month, int Day, int Hour, int Minute,
                                                 int Second, int Milliseconds = 0)
{
    using namespace std::chrono;
    return system_clock::time_point(sys_days{year{Year} / Month / Day}) + hours{Hour} +
           minutes{Minute} + seconds{Second} + milliseconds{Milliseconds};
}

// Shown stays "50" whatever Reading is; a test that compares the text must set it itself.
inline TLogRow Good(std::chrono::system_clock::time_point Time, double Reading)
{
    TLogRow row;
    row.Time = Time;
    row.Reading = Reading;
    row.Shown = "50";
    row.Unit = "mT";
    row.Range = 100;
    row.Calibration = 1.07;
    return row;
}

// Reading, Shown, Unit and Range keep TLogRow's defaults.
inline TLogRow Failed(std::chrono::system_clock::time_point Time, TCycleStatus Status)
{
    TLogRow row;
    row.Time = Time;
    row.Status = Status;
    row.Calibration = 1.07;
    return row;
}

} // namespace serve_test
