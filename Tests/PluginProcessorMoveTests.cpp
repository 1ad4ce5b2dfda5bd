#include "PluginProcessor.h"
#include "support/BufferMatch.h"
#include "support/ChainHelpers.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Samples = std::vector<float>;
using Setter = std::function<void(_7VornAudioProcessor&)>;
using BeforeBlock = std::function<void(_7VornAudioProcessor&, int)>;

Samples whiteNoise(double seconds, double rate, int seed, float peak)
{
    juce::Random random(seed);
    Samples samples(static_cast<size_t>(seconds * rate));
    for (auto& x : samples)
        x = (random.nextFloat() * 2.0f - 1.0f) * peak;
    return samples;
}

// Paul Kellet's economy filter turns white noise pink (-3 dB per octave); scaled to its peak.
Samples pinkNoise(double seconds, double rate, int seed, float peak)
{
    juce::Random random(seed);
    Samples samples(static_cast<size_t>(seconds * rate));
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    float largest = 0.0f;
    for (auto& x : samples)
    {
        const auto white = random.nextDouble() * 2.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        x = static_cast<float>(b0 + b1 + b2 + white * 0.1848);
        largest = std::max(largest, std::abs(x));
    }
    for (auto& x : samples)
        x *= peak / largest;
    return samples;
}

Samples sine(double seconds, double rate, double frequency, float amplitude)
{
    Samples samples(static_cast<size_t>(seconds * rate));
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] =
            amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi *
                                                    frequency * static_cast<double>(n) / rate));
    return samples;
}

float peakOf(const Samples& samples, size_t from, size_t to)
{
    float peak = 0.0f;
    for (auto i = from; i < std::min(to, samples.size()); ++i)
        peak = std::isfinite(samples[i]) ? std::max(peak, std::abs(samples[i]))
                                         : std::numeric_limits<float>::infinity();
    return peak;
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// The processor as a host runs it: the input on both channels, block by block, and settings
// moved before a block where beforeBlock says so. Both channels must come out alike.
Samples render(double rate, int blockSize, const Samples& input, const Setter& start,
               const BeforeBlock& beforeBlock = {})
{
    _7VornAudioProcessor processor;
    start(processor);
    prepareProcessor(processor, rate, blockSize);

    Samples output(input.size());
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    for (size_t from = 0, n = 0; from < input.size(); from += static_cast<size_t>(blockSize), ++n)
    {
        const auto length =
            static_cast<int>(std::min(static_cast<size_t>(blockSize), input.size() - from));
        if (beforeBlock)
            beforeBlock(processor, static_cast<int>(n));
        block.setSize(2, length, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input.data() + from, length);
        processor.processBlock(block, midi);
        for (int i = 0; i < length; ++i)
        {
            EXPECT_EQ(block.getSample(0, i), block.getSample(1, i));
            output[from + static_cast<size_t>(i)] = block.getSample(0, i);
        }
    }
    return output;
}

Setter settingOf(const ParameterSetting& setting)
{
    return [setting](_7VornAudioProcessor& processor) { applySetting(processor, setting); };
}

// All seven parameters as normalised values, in index order.
Setter positionsOf(const std::array<float, 7>& positions)
{
    return [positions](_7VornAudioProcessor& processor)
    {
        const auto& parameters = processor.getParameters();
        for (size_t i = 0; i < positions.size(); ++i)
            parameters[static_cast<int>(i)]->setValueNotifyingHost(positions[i]);
    };
}

// How one move of the settings sounds against what the two settings give when steady. Levels
// below a tenth of the input's peak count as that tenth: nobody hears a filter ring there.
struct MoveOutcome
{
    // The loudest sample after the move over the louder of the two settings' steady outputs.
    double peakOverSteadyDb;
    // From 50 ms after the move on, the loudest 10 ms window over the same window of a processor
    // that always had the new settings.
    double lingerOverFreshDb;
};

MoveOutcome measureMove(double rate, int blockSize, const Samples& input, int moveBlock,
                        const Setter& from, const Setter& to)
{
    const auto moveAt = static_cast<size_t>(moveBlock * blockSize);
    const auto moved = render(rate, blockSize, input, from,
                              [&](_7VornAudioProcessor& processor, int n)
                              {
                                  if (n == moveBlock)
                                      to(processor);
                              });
    const auto steadyFrom = render(rate, blockSize, input, from);
    const auto fresh = render(rate, blockSize, input, to);

    const auto end = input.size();
    const auto floor = 0.1f * peakOf(input, 0, end);
    const auto louderSteady =
        std::max({peakOf(steadyFrom, moveAt, end), peakOf(fresh, moveAt, end), floor});

    MoveOutcome outcome{decibels(peakOf(moved, moveAt, end) / louderSteady), -100.0};
    const auto window = static_cast<size_t>(rate * 0.01);
    for (auto start = moveAt + static_cast<size_t>(rate * 0.05); start + window <= end;
         start += window)
        outcome.lingerOverFreshDb =
            std::max(outcome.lingerOverFreshDb,
                     decibels(peakOf(moved, start, start + window) /
                              std::max(peakOf(fresh, start, start + window), floor)));
    return outcome;
}

constexpr double peakAllowanceDb = 12.0;
constexpr double lingerAllowanceDb = 6.0;
} // namespace

//==============================================================================
// One fast move, as a double-click that resets a knob makes: history built under the old setting
// must not ring through the new one far above the signal.
TEST(KnobMoves, OneFarMoveRingsNoLouderThanEitherSetting)
{
    const struct
    {
        const char* name;
        ParameterSetting from, to;
    } moves[] = {
        {"bell 8 kHz -> 20 Hz, Q 10, +24 dB",
         {.peakFreq = 8000.0f, .peakGain = 24.0f, .peakQ = 10.0f},
         {.peakFreq = 20.0f, .peakGain = 24.0f, .peakQ = 10.0f}},
        {"bell 8 kHz -> 20 Hz, Q 10, -24 dB",
         {.peakFreq = 8000.0f, .peakGain = -24.0f, .peakQ = 10.0f},
         {.peakFreq = 20.0f, .peakGain = -24.0f, .peakQ = 10.0f}},
        {"bell 8 kHz -> 20 Hz, Q 1, +6 dB",
         {.peakFreq = 8000.0f, .peakGain = 6.0f},
         {.peakFreq = 20.0f, .peakGain = 6.0f}},
        {"low cut 5 kHz -> 20 Hz, 48 dB/oct",
         {.lowCut = 5000.0f, .lowCutSlope = 3},
         {.lowCut = 20.0f, .lowCutSlope = 3}},
        {"high cut 20 kHz -> 20 Hz, 48 dB/oct",
         {.highCutSlope = 3},
         {.highCut = 20.0f, .highCutSlope = 3}},
    };
    constexpr int blockSize = 64;

    for (const double rate : {48000.0, 96000.0, 192000.0})
    {
        const auto noise = whiteNoise(0.8, rate, 3, 0.5f);
        const auto tone = sine(0.8, rate, 1000.0, 0.5f);
        for (const auto& move : moves)
            for (const auto* input : {&noise, &tone})
            {
                SCOPED_TRACE(juce::String(move.name) + " at " + juce::String(rate) + " Hz, " +
                             (input == &noise ? "noise" : "1 kHz sine"));
                const auto outcome =
                    measureMove(rate, blockSize, *input, static_cast<int>(0.3 * rate) / blockSize,
                                settingOf(move.from), settingOf(move.to));
                EXPECT_LE(outcome.peakOverSteadyDb, peakAllowanceDb);
                EXPECT_LE(outcome.lingerOverFreshDb, lingerAllowanceDb);
            }
    }
}

// Random moves from random settings, of one parameter or of all seven at once.
class RandomKnobMoves : public testing::TestWithParam<bool>
{
};

TEST_P(RandomKnobMoves, NeverRingFarAboveEitherSetting)
{
    const bool allSeven = GetParam();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto input = whiteNoise(0.6, rate, 21, 0.5f);
    juce::Random random(allSeven ? 2027 : 2026);

    for (int move = 0; move < 200; ++move)
    {
        std::array<float, 7> from{};
        for (auto& position : from)
            position = random.nextFloat();
        auto to = from;
        if (allSeven)
            for (auto& position : to)
                position = random.nextFloat();
        else
            to[static_cast<size_t>(random.nextInt(7))] = random.nextFloat();

        SCOPED_TRACE("move " + juce::String(move));
        const auto outcome =
            measureMove(rate, blockSize, input, static_cast<int>(0.25 * rate) / blockSize,
                        positionsOf(from), positionsOf(to));
        ASSERT_LE(outcome.peakOverSteadyDb, peakAllowanceDb);
        ASSERT_LE(outcome.lingerOverFreshDb, lingerAllowanceDb);
    }
}

INSTANTIATE_TEST_SUITE_P(KnobMoves, RandomKnobMoves, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& moved)
                         { return moved.param ? "AllSeven" : "OneSetting"; });

//==============================================================================
// A setting thrown back and forth at every block, by a hand shaking a knob or by automation.
// Each setting alone is stable, but alternating coefficients can pump a filter's history up block
// after block; no block may come out more than 36 dB above the input's peak.
TEST(KnobMoves, FastAlternationNeverPumpsPast36Decibels)
{
    const ParameterSetting base{
        .lowCutSlope = 3, .peakFreq = 750.0f, .peakGain = 24.0f, .peakQ = 10.0f, .highCutSlope = 3};
    const struct
    {
        const char* name;
        const char* id;
        std::vector<float> values; // taken in turn; none: one of seven knob positions at random
        double rate;
        int blockSize;
    } rows[] = {
        {"bell at its two ends", ParameterIds::peakFreq, {20.0f, 20000.0f}, 16000.0, 256},
        {"bell at its two ends", ParameterIds::peakFreq, {20.0f, 20000.0f}, 48000.0, 64},
        {"bell at its two ends", ParameterIds::peakFreq, {20.0f, 20000.0f}, 96000.0, 512},
        {"bell at 40 and 50 Hz", ParameterIds::peakFreq, {40.0f, 50.0f}, 48000.0, 256},
        {"bell at random positions", ParameterIds::peakFreq, {}, 16000.0, 256},
        {"bell at random positions", ParameterIds::peakFreq, {}, 48000.0, 1024},
        {"high cut at its two ends", ParameterIds::highCutFreq, {20.0f, 20000.0f}, 48000.0, 64},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.name) + " at " + juce::String(row.rate) + " Hz, block " +
                     juce::String(row.blockSize));
        const auto input = pinkNoise(5.0, row.rate, 11, 0.33f);
        juce::Random random(5);
        const auto output = render(
            row.rate, row.blockSize, input, settingOf(base),
            [&](_7VornAudioProcessor& processor, int n)
            {
                auto* parameter = processor.parameterState.getParameter(row.id);
                if (row.values.empty())
                    parameter->setValueNotifyingHost(static_cast<float>(random.nextInt(7)) / 6.0f);
                else
                    parameter->setValueNotifyingHost(parameter->convertTo0to1(
                        row.values[static_cast<size_t>(n) % row.values.size()]));
            });

        const auto inputPeak = peakOf(input, 0, input.size());
        for (size_t from = 0; from < output.size(); from += static_cast<size_t>(row.blockSize))
        {
            const auto blockPeak = peakOf(output, from, from + static_cast<size_t>(row.blockSize));
            ASSERT_TRUE(std::isfinite(blockPeak)) << "block at " << from;
            ASSERT_LE(decibels(blockPeak / inputPeak), 36.0) << "block at " << from;
        }
    }
}

//==============================================================================
// A knob turned across its whole range in a second and back, snapping to its steps as the knob
// does, must sound exactly as it did before far moves and growth were caught: bit for bit what two
// unguarded chains give when loaded with the same settings at every block.
TEST(KnobMoves, AKnobTurnedAtAnOrdinaryPaceIsExactlyTheChainsOwn)
{
    const struct
    {
        const char* id;
        ParameterSetting base;
    } knobs[] = {
        {ParameterIds::peakFreq,
         {.lowCutSlope = 3, .peakGain = 24.0f, .peakQ = 10.0f, .highCutSlope = 3}},
        {ParameterIds::peakGain, {.peakFreq = 40.0f, .peakQ = 10.0f}},
        {ParameterIds::peakQuality, {.peakFreq = 60.0f, .peakGain = 24.0f}},
        {ParameterIds::lowCutFreq, {.lowCutSlope = 3}},
        {ParameterIds::highCutFreq, {.highCutSlope = 3}},
    };

    for (const double rate : {44100.0, 48000.0, 96000.0})
        for (const int blockSize : {64, 512})
            for (const auto& knob : knobs)
            {
                SCOPED_TRACE(juce::String(knob.id) + " at " + juce::String(rate) + " Hz, block " +
                             juce::String(blockSize));
                _7VornAudioProcessor processor;
                applySetting(processor, knob.base);
                prepareProcessor(processor, rate, blockSize);
                auto* parameter = processor.parameterState.getParameter(knob.id);
                const auto& range = parameter->getNormalisableRange();

                UnguardedChains unguarded(rate, blockSize);

                const auto input = whiteNoise(2.0, rate, 7, 0.5f);
                const auto blocksPerSecond = rate / blockSize;
                juce::AudioBuffer<float> block(2, blockSize);
                juce::MidiBuffer midi;
                for (size_t from = 0, n = 0; from + static_cast<size_t>(blockSize) <= input.size();
                     from += static_cast<size_t>(blockSize), ++n)
                {
                    const auto up = static_cast<double>(n) / blocksPerSecond;
                    const auto position =
                        static_cast<float>(up <= 1.0 ? up : std::max(0.0, 2.0 - up));
                    parameter->setValueNotifyingHost(parameter->convertTo0to1(
                        range.snapToLegalValue(range.convertFrom0to1(position))));

                    unguarded.load(readFilterSettings(processor.parameterState));
                    for (int ch = 0; ch < 2; ++ch)
                        block.copyFrom(ch, 0, input.data() + from, blockSize);
                    juce::AudioBuffer<float> expected(block);
                    processor.processBlock(block, midi);
                    unguarded.filter(expected);
                    ASSERT_TRUE(sameSamples(block, expected)) << "block " << n;
                }
            }
}
