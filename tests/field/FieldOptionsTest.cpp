/*
 * Runs option texts through ParseCoilReference, ParseProbe and ParseBand and compares either the
 * parsed figures or the exact message of refusal. One parameterised test serves the three: the
 * row's option name picks the parser, the result is brought into low and high, and a null Reason
 * decides which outcome is demanded. A further option needs its own branch as well as rows, since
 * an unknown name falls through to the probe parser.
 */
#include "field/FieldOptions.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

// The value of one option and what becomes of it: the figures it sets,
// or the reason it is refused.
struct OptionCase {
    const char* Option;
    const char* Text;
    // For --probe, Low is 0 for the coil and 1 for the flat probe; High is compared for --band
    // alone.
    double Low = 0, High = 0; // the frequency, or the band's edges
    // Null means the text must be taken; otherwise the whole message must match, quotes and
    // punctuation included.
    const char* Reason = nullptr;
};

// GoogleTest finds this overload through the argument's namespace and uses it to name the row in a
// failure.
void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.Option << " \"" << c.Text << "\"";
}

class FieldOption : public testing::TestWithParam<OptionCase>
{
};

TEST_P(FieldOption, IsTakenOrRefusedWithItsReason)
{
    const OptionCase& c = GetParam();
    std::string error;
    // No accepted row expects -1, so a frequency or band parser that returns true without setting
    // its figures fails the comparison.
    double low = -1, high = -1;
    TProbe probe = TProbe::Coil;
    bool taken = false;
    if (std::string(c.Option) == "--coil-reference")
        taken = ParseCoilReference(c.Text, low, error);
    else if (std::string(c.Option) == "--band")
        taken = ParseBand(c.Text, low, high, error);
    else {
        taken = ParseProbe(c.Text, probe, error);
        // The probe becomes a number so that the comparison below serves it too.
        low = probe == TProbe::Coil ? 0 : 1;
    }
    if (c.Reason == nullptr) {
        // Stops here on a refusal, showing the parser's message, before figures that were never
        // set are compared.
        ASSERT_TRUE(taken) << error;
        // Compared exactly: "16.7" must parse to the same double as the literal 16.7.
        EXPECT_EQ(low, c.Low);
        if (std::string(c.Option) == "--band") {
            EXPECT_EQ(high, c.High);
        }
    } else {
        EXPECT_FALSE(taken);
        EXPECT_EQ(error, c.Reason);
    }
}

// Rows sit on both sides of the limits: 1-20000 is taken, 0.5-3000 and 10-20001 are not. A leading
// minus is a sign, so -5-3000 is a band from -5, while -3000 is a lone number and malformed. Cases
// are named by index, so a row inserted in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Values, FieldOption,
    testing::Values(
        OptionCase{"--coil-reference", "50", 50}, OptionCase{"--coil-reference", "16.7", 16.7},
        OptionCase{"--coil-reference", "1e3", 1000},
        OptionCase{"--coil-reference", "0", 0, 0,
                   "the reference frequency must be above 0 Hz, not 0"},
        OptionCase{"--coil-reference", "-50", 0, 0,
                   "the reference frequency must be above 0 Hz, not -50"},
        OptionCase{"--coil-reference", "fifty", 0, 0, "\"fifty\" is not a frequency in Hz"},
        OptionCase{"--coil-reference", "50Hz", 0, 0, "\"50Hz\" is not a frequency in Hz"},
        OptionCase{"--coil-reference", "50,5", 0, 0, "\"50,5\" is not a frequency in Hz"},
        OptionCase{"--coil-reference", "", 0, 0, "\"\" is not a frequency in Hz"},
        OptionCase{"--coil-reference", "nan", 0, 0, "\"nan\" is not a frequency in Hz"},
        OptionCase{"--coil-reference", "inf", 0, 0, "\"inf\" is not a frequency in Hz"},
        OptionCase{"--probe", "coil", 0}, OptionCase{"--probe", "flat", 1},
        OptionCase{"--probe", "Flat", 0, 0, "\"Flat\" is not a probe: coil or flat"},
        OptionCase{"--probe", "", 0, 0, "\"\" is not a probe: coil or flat"},
        OptionCase{"--band", "10-3000", 10, 3000}, OptionCase{"--band", "1-20000", 1, 20000},
        OptionCase{"--band", "40.5-1000.25", 40.5, 1000.25},
        OptionCase{"--band", "0.5-3000", 0, 0, "the band must not begin below 1 Hz: 0.5-3000"},
        OptionCase{"--band", "-5-3000", 0, 0, "the band must not begin below 1 Hz: -5-3000"},
        OptionCase{"--band", "100-100", 0, 0,
                   "the band's lower edge must be below its upper edge: 100-100"},
        OptionCase{"--band", "3000-10", 0, 0,
                   "the band's lower edge must be below its upper edge: 3000-10"},
        OptionCase{"--band", "10-20001", 0, 0, "the band must not end above 20000 Hz: 10-20001"},
        OptionCase{"--band", "10", 0, 0, "\"10\" is not a band LO-HI in Hz, as 10-3000"},
        OptionCase{"--band", "10-", 0, 0, "\"10-\" is not a band LO-HI in Hz, as 10-3000"},
        OptionCase{"--band", "-3000", 0, 0, "\"-3000\" is not a band LO-HI in Hz, as 10-3000"},
        OptionCase{"--band", "ten-3000", 0, 0,
                   "\"ten-3000\" is not a band LO-HI in Hz, as 10-3000"},
        OptionCase{"--band", "10-3000-4000", 0, 0,
                   "\"10-3000-4000\" is not a band LO-HI in Hz, as 10-3000"},
        OptionCase{"--band", "10 - 3000", 0, 0,
                   "\"10 - 3000\" is not a band LO-HI in Hz, as 10-3000"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
