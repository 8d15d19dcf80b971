// The field analysis: what it adds to a measuring cycle (one block), the
// longer look over ten seconds of blocks, and the transform lengths a
// block could be taken at.
#include "field/FieldAnalyser.h"
#include "field/SpectrumTransform.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace
{

constexpr int BlockSamples = 10001;
const double Scale = ReadingScale(0.1217268, BlockSamples, 2 * BlockSamples - 1);

struct TTone {
    double Hz;
    double Field; // uT RMS
};

// Samples From on of the tones through a bare coil, rounded to 16 bits.
std::vector<std::int32_t> CoilBlock(const std::vector<TTone>& Tones, long From)
{
    std::vector<std::int32_t> samples(BlockSamples);
    for (int i = 0; i < BlockSamples; ++i) {
        double value = 0;
        for (const TTone& tone : Tones)
            value += std::numbers::sqrt2 * tone.Field * tone.Hz / 50 / Scale *
                     std::cos(2 * std::numbers::pi * tone.Hz * (From + i) / 44100);
        samples[i] = static_cast<std::int32_t>(std::lround(value));
    }
    return samples;
}

// Railway, mains and the mains' odd harmonics.
const std::vector<TTone> Mixture = {{16.7, 30}, {50, 100}, {150, 20}, {250, 8}, {350, 4}};

// Mains with all its harmonics up to the 40th, each at 2 %: the most tones
// a block lists and takes the distortion of.
std::vector<TTone> Harmonics()
{
    std::vector<TTone> tones = {{50, 100}};
    for (int h = 2; h <= 40; ++h)
        tones.push_back({50.0 * h, 2});
    return tones;
}

void FieldOf(benchmark::State& state, const std::vector<std::int32_t>& Block)
{
    TFieldAnalyser analyser;
    for (auto _ : state)
        benchmark::DoNotOptimize(analyser.AddBlock(Block, Scale, true));
}

void FieldOfOneBlock(benchmark::State& state, const std::vector<TTone>& Tones)
{
    FieldOf(state, CoilBlock(Tones, 0));
}
BENCHMARK_CAPTURE(FieldOfOneBlock, Mixture, Mixture)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FieldOfOneBlock, FortyHarmonics, Harmonics())->Unit(benchmark::kMicrosecond);
// Two tones in one main lobe, fitted as a pair; and two that beat within
// the block, which one tone explains no better than a pair does: both are
// searched for a pair.
BENCHMARK_CAPTURE(FieldOfOneBlock, TwoTonesInOneLobe, std::vector<TTone>{{50, 100}, {60, 50}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FieldOfOneBlock, TwoTonesThatBeat, std::vector<TTone>{{50, 100}, {50.5, 50}})
    ->Unit(benchmark::kMicrosecond);
// Two tones 15 Hz apart, each in the other's main lobe: the second is found
// on what the first leaves, and both are fitted again in turn.
BENCHMARK_CAPTURE(FieldOfOneBlock, TwoCloseTones, std::vector<TTone>{{500, 20}, {515, 20}})
    ->Unit(benchmark::kMicrosecond);

// Pink noise of 5 LSB RMS alone (P. Kellet's filter of white noise): the
// noise around every peak is measured, and none is a tone.
void FieldOfPinkNoise(benchmark::State& state)
{
    std::mt19937 words(1);
    std::normal_distribution<double> white;
    std::vector<double> pink(BlockSamples);
    double b0 = 0, b1 = 0, b2 = 0, squares = 0;
    for (int i = -44100; i < BlockSamples; ++i) {
        const double w = white(words);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        if (i >= 0) {
            pink[i] = b0 + b1 + b2 + w * 0.1848;
            squares += pink[i] * pink[i];
        }
    }
    std::vector<std::int32_t> block(BlockSamples);
    for (int i = 0; i < BlockSamples; ++i)
        block[i] =
            static_cast<std::int32_t>(std::lround(5 * pink[i] / std::sqrt(squares / BlockSamples)));
    FieldOf(state, block);
}
BENCHMARK(FieldOfPinkNoise)->Unit(benchmark::kMicrosecond);

// A 50 Hz square whose level doubles halfway through the block, as the
// headless benchmark feeds it every second: each of its harmonics changes
// within the block, and one tone explains none of them.
void FieldOfALevelStep(benchmark::State& state)
{
    std::vector<std::int32_t> block(BlockSamples);
    for (int i = 0; i < BlockSamples; ++i)
        block[i] = ((i / 441) % 2 == 0 ? -1 : 1) * (i < BlockSamples / 2 ? 581 : 1162);
    FieldOf(state, block);
}
BENCHMARK(FieldOfALevelStep)->Unit(benchmark::kMicrosecond);

// The spectrum of the last 10 s: 44 blocks.
void FieldLookTenSeconds(benchmark::State& state)
{
    TFieldAnalyser analyser;
    for (int b = 0; b < 44; ++b)
        analyser.AddBlock(CoilBlock(Mixture, static_cast<long>(b) * BlockSamples), Scale, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(analyser.Look(10));
}
BENCHMARK(FieldLookTenSeconds)->Unit(benchmark::kMillisecond);

// The real transform alone at a length: the block's own 10001 = 73 * 137,
// the next fast length 10240, and longer ones: 16200 is the 1.6 times
// padded block's.
void TransformOfLength(benchmark::State& state)
{
    TSpectrumTransform transform;
    std::vector<float> input(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < BlockSamples && i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.01 * i));
    for (auto _ : state)
        benchmark::DoNotOptimize(transform.Forward(input).data());
}
BENCHMARK(TransformOfLength)
    ->Arg(10001)
    ->Arg(10240)
    ->Arg(12000)
    ->Arg(16200)
    ->Arg(16384)
    ->Arg(20000)
    ->Unit(benchmark::kMicrosecond);
// Ten seconds: the next fast length of 440044 samples, and the next power
// of two.
BENCHMARK(TransformOfLength)->Arg(442368)->Arg(524288)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
