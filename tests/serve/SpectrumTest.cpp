// The field's spectrum as a running server answers it: blocks of known
// tones handed over as the measuring cycle hands them, and the look the
// server makes of them on its own thread.
#include "Serving.h"

#include "field/ReferenceLevels.h"
#include "field/SpectrumTransform.h"
#include "serve/BlockHandOff.h"
#include "tests/field/SyntheticField.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace
{

using namespace serve_test;
using nlohmann::json;

constexpr double BlockSeconds = BlockSamples / 44100.0;

class Spectra : public Serving
{
protected:
    // Blocks of Tones one after another, the first following what was fed
    // before where FollowsFirst, each in uT at the reference frequency.
    void Feed(const std::vector<TTone>& Tones, int Blocks, bool FollowsFirst = false)
    {
        for (int b = 0; b < Blocks; ++b) {
            const std::vector<std::int32_t> samples = ToneSamples(Tones, Fed);
            std::vector<float> block(samples.size());
            std::transform(samples.begin(), samples.end(), block.begin(),
                           [](std::int32_t S) { return static_cast<float>(S * MeterScale); });
            ASSERT_TRUE(Server->PublishBlock(block, b > 0 || FollowsFirst, {}));
            Fed += BlockSamples;
            // Any request takes what was handed over before it: the ring
            // never fills.
            if (b % 4 == 3) {
                ASSERT_EQ(Get(Port, "/api/v1/nothing").Status, 404u);
            }
        }
    }
    json Spectrum(const std::string& Query = "")
    {
        const THttpAnswer answer = Get(Port, "/api/v1/spectrum" + Query);
        EXPECT_EQ(answer.Status, 200u) << Query << ": " << answer.Body.substr(0, 200);
        EXPECT_EQ(answer.Header("content-type"), "application/json");
        return answer.Status == 200 ? json::parse(answer.Body) : json::object();
    }

    long Fed = 0;
};

void ExpectComponents(const json& Look, const std::vector<TTone>& Tones, const std::string& What)
{
    ASSERT_EQ(Look["components"].size(), Tones.size()) << What << ": " << Look["components"];
    for (std::size_t i = 0; i < Tones.size(); ++i) {
        EXPECT_NEAR(Look["components"][i]["frequency"].get<double>(), Tones[i].Hz, 0.5) << What;
        EXPECT_NEAR(Look["components"][i]["field"].get<double>(), Tones[i].Field,
                    0.03 * Tones[i].Field)
            << What;
    }
}

// The frequency of the spectrum's highest value.
double PeakHz(const json& Look)
{
    const std::vector<double> values = Look["spectrum"]["values"].get<std::vector<double>>();
    const auto peak = std::max_element(values.begin(), values.end()) - values.begin();
    return Look["spectrum"]["first"].get<double>() + peak * Look["spectrum"]["step"].get<double>();
}

TEST_F(Spectra, TheLastBlockGivesItsTonesFiguresAndSpectrum)
{
    const std::vector<TTone> tones = {{50, 40}, {150, 10, 0.7}};
    Feed(tones, 3);
    const json look = Spectrum();
    EXPECT_EQ(look["blocks"], 1);
    EXPECT_NEAR(look["seconds"].get<double>(), BlockSeconds, 1e-9);
    ExpectComponents(look, tones, "the last block");
    EXPECT_NEAR(look["field"].get<double>(), std::hypot(40, 10), 0.03 * std::hypot(40, 10));
    EXPECT_NEAR(look["fundamental"].get<double>(), 50, 0.5);
    EXPECT_NEAR(look["thd"].get<double>(), 0.25, 0.03 * 0.25);
    // The reference levels are those of 50 and 150 Hz.
    for (const auto& [key, group] :
         {std::pair{"icnirp2010_public", TExposureGroup::Public},
          std::pair{"icnirp2010_occupational", TExposureGroup::Occupational}}) {
        const double index = 40 / ReferenceLevel(group, 50) + 10 / ReferenceLevel(group, 150);
        EXPECT_NEAR(look["exposure"][key].get<double>(), index, 0.03 * index) << key;
    }
    // The chart's bins within the band, 10 Hz to 3 kHz, a block's apart,
    // the highest at the strongest tone.
    const double step = look["spectrum"]["step"].get<double>();
    EXPECT_NEAR(step, 44100.0 / FastLength(BlockSamples), 1e-9);
    EXPECT_GE(look["spectrum"]["first"].get<double>(), 10);
    EXPECT_LT(look["spectrum"]["first"].get<double>(), 10 + step);
    const double last =
        look["spectrum"]["first"].get<double>() + (look["spectrum"]["values"].size() - 1) * step;
    EXPECT_LE(last, 3000);
    EXPECT_GT(last, 3000 - step);
    EXPECT_NEAR(PeakHz(look), 50, step);

    // HEAD tells the length of the same look.
    const THttpAnswer get = Get(Port, "/api/v1/spectrum?seconds=10");
    const THttpAnswer head = Get(Port, "/api/v1/spectrum?seconds=10", "HEAD");
    EXPECT_EQ(head.Status, 200u);
    EXPECT_EQ(head.Header("content-length"), std::to_string(get.Body.size()));
    EXPECT_EQ(head.Body, "");
}

// 0.7 Hz apart: a block's bins are 4.4 Hz wide, ten seconds' 0.1 Hz.
TEST_F(Spectra, TenSecondsOfBlocksThatFollowTellSixteenFromSixteenPointSeven)
{
    const std::vector<TTone> tones = {{16.0, 40, 0.2}, {16.7, 60, 1.3}};
    Feed(tones, 44);
    const json ten = Spectrum("?seconds=10");
    EXPECT_EQ(ten["blocks"], 44);
    EXPECT_NEAR(ten["seconds"].get<double>(), 44 * BlockSeconds, 1e-9);
    ExpectComponents(ten, tones, "ten seconds");
    EXPECT_NEAR(PeakHz(ten), 16.7, 0.1);

    // Five seconds are the last 22 blocks, and one block sees one tone.
    EXPECT_EQ(Spectrum("?seconds=5")["blocks"], 22);
    const json block = Spectrum();
    EXPECT_EQ(block["blocks"], 1);
    EXPECT_EQ(block["components"].size(), 1u) << block["components"];
    EXPECT_EQ(Spectrum("?seconds=0.1")["blocks"], 1);
}

// A span that goes on for minutes keeps its last ten seconds, block for
// block: the blocks that left it never come back into a look.
TEST_F(Spectra, ALongSpanIsItsLastTenSeconds)
{
    const std::vector<TTone> before = {{50, 40}}, after = {{150, 20}};
    Feed(before, 70);
    Feed(after, 22, true);
    const json ten = Spectrum("?seconds=10");
    EXPECT_EQ(ten["blocks"], 44);
    // Each tone in half of the span, which the window weighs toward its middle.
    ASSERT_EQ(ten["components"].size(), 2u) << ten["components"];
    EXPECT_NEAR(ten["components"][0]["frequency"].get<double>(), 50, 0.5);
    EXPECT_NEAR(ten["components"][1]["frequency"].get<double>(), 150, 0.5);
    ExpectComponents(Spectrum("?seconds=5"), after, "the last five seconds");
    Feed(after, 50, true);
    ExpectComponents(Spectrum("?seconds=10"), after, "ten seconds after the change");
}

// A block that does not follow, a cycle without a block, and a block the
// server had no room for each begin the span anew.
TEST_F(Spectra, AMissingBlockBreaksTheSpan)
{
    const std::vector<TTone> tones = {{50, 40}};
    const THttpAnswer none = Get(Port, "/api/v1/spectrum?seconds=10");
    EXPECT_EQ(none.Status, 503u) << "before the first block";
    EXPECT_EQ(std::count(none.Body.begin(), none.Body.end(), '\n'), 1);

    Feed(tones, 10);
    EXPECT_EQ(Spectrum("?seconds=10")["blocks"], 10);
    Feed(tones, 3, false);
    EXPECT_EQ(Spectrum("?seconds=10")["blocks"], 3) << "after a block that does not follow";

    ASSERT_TRUE(Server->PublishBlock({}, false, {}));
    EXPECT_EQ(Get(Port, "/api/v1/spectrum?seconds=10").Status, 503u)
        << "after a cycle without a block";
    Feed(tones, 2, true);
    EXPECT_EQ(Spectrum("?seconds=10")["blocks"], 2) << "after a cycle without a block";

    // A ring's worth of blocks that the server has not taken: the next one
    // is dropped, and the one after it does not follow what came before.
    const std::vector<float> block(BlockSamples, 1.0f);
    std::size_t kept = 0;
    while (Server->PublishBlock(block, true, {}))
        ++kept;
    EXPECT_GE(kept, TBlockHandOff::Capacity); // the server may take some meanwhile
    EXPECT_EQ(Spectrum("?seconds=10")["blocks"], 2 + kept);
    Feed(tones, 1, true);
    EXPECT_EQ(Spectrum("?seconds=10")["blocks"], 1) << "after a dropped block";

    // Other settings make a span of their own.
    Feed(tones, 2, true);
    const std::vector<std::int32_t> flat = ToneSamples(tones, Fed, BlockSamples, TProbe::Flat);
    std::vector<float> samples(flat.begin(), flat.end());
    for (float& s : samples)
        s = static_cast<float>(s * MeterScale);
    ASSERT_TRUE(Server->PublishBlock(samples, true, {.Probe = TProbe::Flat}));
    const json look = Spectrum("?seconds=10");
    EXPECT_EQ(look["blocks"], 1) << "after a change of settings";
    ExpectComponents(look, tones, "a flat probe's block");
}

struct SecondsCase {
    const char* Query;
    unsigned Status;
};

TEST_F(Spectra, SecondsOutOfRangeOrNotANumberAreRefused)
{
    Feed({{50, 40}}, 2);
    const SecondsCase cases[] = {
        {"?seconds=10", 200},    {"?seconds=2.5", 200},   {"?seconds=1e1", 200},
        {"?seconds=0.001", 200}, {"?other=1", 200},       {"?seconds=abc", 400},
        {"?seconds=", 400},      {"?seconds", 400},       {"?seconds=0", 400},
        {"?seconds=-1", 400},    {"?seconds=10.01", 400}, {"?seconds=1e400", 400},
        {"?seconds=nan", 400},   {"?seconds=NaN", 400},   {"?seconds=inf", 400},
        {"?seconds=5x", 400},    {"?seconds=5%00", 400},  {"?seconds=%205", 400},
        {"?seconds=5+", 400},    {"?seconds=0x5", 400},   {"?seconds=5&seconds=5", 400},
    };
    for (const SecondsCase& c : cases) {
        const THttpAnswer answer = Get(Port, std::string("/api/v1/spectrum") + c.Query);
        EXPECT_EQ(answer.Status, c.Status) << c.Query << ": " << answer.Body.substr(0, 200);
        if (c.Status == 400) {
            EXPECT_EQ(answer.Header("content-type"), "text/plain; charset=utf-8") << c.Query;
            EXPECT_EQ(std::count(answer.Body.begin(), answer.Body.end(), '\n'), 1) << c.Query;
        }
    }
}

} // namespace
