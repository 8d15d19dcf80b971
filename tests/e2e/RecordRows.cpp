/*
 * Turns a CSV record back into values that tests can compare: text into rows, time fields into UTC
 * milliseconds, and a square wave's parameters into the reading expected for them. Format checks
 * use EXPECT, so a bad line fails the running test while the rows that could be read are still
 * returned. The functions share no state.
 */
#include "e2e/RecordRows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

std::vector<RecordRow> RowsOf(const std::string& Text)
{
    const std::string eight = "time,reading,shown,unit,range,frequency,calibration,status";
    const std::string all = eight +
                            ",field,fundamental,thd,exposure_public,exposure_occupational," +
                            "overrange,exposure_public_wpm,exposure_occupational_wpm";
    std::vector<RecordRow> rows;
    std::size_t start = 0;
    bool headerDue = true;
    std::size_t columns = 0;
    while (start < Text.size()) {
        const std::size_t end = Text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line without its end: " << Text.substr(start);
        // EXPECT does not leave the loop; without this break, npos + 2 would wrap to 1 and the
        // scan would begin again.
        if (end == std::string::npos)
            break;
        const std::string line = Text.substr(start, end - start);
        start = end + 2;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        if (headerDue) {
            EXPECT_TRUE(line == all || line == eight) << line;
            columns = line == eight ? 8 : 16;
            headerDue = false;
            continue;
        }
        RecordRow row;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            row.push_back(field);
        // getline yields no field after a final comma: "a,b," gives two, and this adds the empty
        // third.
        if (!line.empty() && line.back() == ',')
            row.emplace_back();
        EXPECT_EQ(row.size(), columns) << line;
        // Only rows of the header's width are kept, so callers can index its columns.
        if (row.size() == columns)
            rows.push_back(row);
    }
    EXPECT_FALSE(headerDue) << "no header";
    return rows;
}

std::string Contents(const std::string& Path)
{
    // A file that cannot be opened gives "", so a record can be polled before it exists.
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

long long Milliseconds(const std::string& Time)
{
    int y, mo, d, h, mi, s, ms, oh, om;
    char sign;
    if (std::sscanf(Time.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &y, &mo, &d, &h, &mi, &s,
                    &ms, &sign, &oh, &om) != 10 ||
        (sign != '+' && sign != '-'))
        return -1;
    const auto day = std::chrono::sys_days(std::chrono::year(y) / mo / d).time_since_epoch();
    // Local time minus offset is UTC: 10:15 at +01:00 loses 3600000 ms and becomes 09:15.
    const long long offset = (oh * 60 + om) * 60000LL * (sign == '-' ? -1 : 1);
    return std::chrono::duration_cast<std::chrono::milliseconds>(day).count() +
           ((h * 60 + mi) * 60 + s) * 1000LL + ms - offset;
}

double SquareReading(int Amplitude, long double Calibration, int Values)
{
    // For 581 with 10001 values: sqrt(10001 * 581 * 581 / 20001) is about 410.84, times 0.1217268
    // gives 50.01.
    const long double sum = static_cast<long double>(Values) * Amplitude * Amplitude;
    return static_cast<double>(std::sqrt(sum / 20001) *
                               (static_cast<long double>(0.1217268) * Calibration));
}

bool ExpectSquareRow(const RecordRow& Row, double Computed, std::size_t Index)
{
    const double reading = std::stod(Row[ReadingColumn]);
    EXPECT_EQ(Row[Shown], std::to_string(std::lround(reading))) << "row " << Index;
    EXPECT_LE(reading, Computed) << "row " << Index;
    return reading == Computed;
}
