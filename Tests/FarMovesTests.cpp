/*
 * Checks findFarMoves, which compares two FilterSettings at a sample rate and flags separately
 * whether the low cut, the peak and the high cut moved far. The first test applies one edit per
 * row to a shared starting point and checks the three flags. It also checks that swapping before
 * and after gives the same flags. The second test turns each float knob across its range, one step
 * per block, and requires that no step is flagged.
 */
#include "FarMoves.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Starting point for the table: a 1 kHz bell at 0 dB and Q 1 between cuts at 100 Hz and 8 kHz,
// with slopes left at the record's defaults, so each row's numbers read as ratios or steps away
// from these.
FilterSettings ordinary()
{
    FilterSettings settings;
    settings.lowCutFrequency = 100.0f;
    settings.highCutFrequency = 8000.0f;
    settings.peakFrequency = 1000.0f;
    settings.peakGainDecibels = 0.0f;
    settings.peakQ = 1.0f;
    return settings;
}

struct Moved
{
    bool lowCut, peak, highCut;
};
} // namespace

TEST(FarMoves, ThresholdsPerFilter)
{
    // The rows pin each threshold from both sides. The bell frequency flags at a factor of two
    // (1999 Hz does not, 2000 and 500 Hz do), gain at a 12 dB change (11.5 dB does not), and Q at
    // a factor of four (3.9 does not, 4 and 0.25 do). Changing a cut's slope flags that cut. start
    // defaults to doing nothing, so only the Q 0.1 row begins away from ordinary().
    const struct
    {
        const char* name;
        void (*change)(FilterSettings&);
        double sampleRate;
        Moved expected;
        void (*start)(FilterSettings&) = [](FilterSettings&) {};
    } cases[] = {
        {"nothing", [](FilterSettings&) {}, 48000.0, {false, false, false}},
        {"bell just under an octave",
         [](FilterSettings& s) { s.peakFrequency = 1999.0f; },
         48000.0,
         {false, false, false}},
        {"bell an octave up",
         [](FilterSettings& s) { s.peakFrequency = 2000.0f; },
         48000.0,
         {false, true, false}},
        {"bell an octave down",
         [](FilterSettings& s) { s.peakFrequency = 500.0f; },
         48000.0,
         {false, true, false}},
        {"gain 11.5 dB",
         [](FilterSettings& s) { s.peakGainDecibels = -11.5f; },
         48000.0,
         {false, false, false}},
        {"gain 12 dB",
         [](FilterSettings& s) { s.peakGainDecibels = 12.0f; },
         48000.0,
         {false, true, false}},
        // One step of the knob at the bottom of its range, the largest ratio it takes.
        {"Q 0.1 to 0.15",
         [](FilterSettings& s) { s.peakQ = 0.15f; },
         48000.0,
         {false, false, false},
         [](FilterSettings& s) { s.peakQ = 0.1f; }},
        {"Q times 3.9", [](FilterSettings& s) { s.peakQ = 3.9f; }, 48000.0, {false, false, false}},
        {"Q times 4", [](FilterSettings& s) { s.peakQ = 4.0f; }, 48000.0, {false, true, false}},
        {"Q divided by 4",
         [](FilterSettings& s) { s.peakQ = 0.25f; },
         48000.0,
         {false, true, false}},
        {"low cut 100 to 199 Hz",
         [](FilterSettings& s) { s.lowCutFrequency = 199.0f; },
         48000.0,
         {false, false, false}},
        {"low cut 100 to 20 Hz",
         [](FilterSettings& s) { s.lowCutFrequency = 20.0f; },
         48000.0,
         {true, false, false}},
        {"low cut slope",
         [](FilterSettings& s) { s.lowCutSlope = CutSlope::slope24dB; },
         48000.0,
         {true, false, false}},
        {"high cut slope",
         [](FilterSettings& s) { s.highCutSlope = CutSlope::slope48dB; },
         48000.0,
         {false, false, true}},
        {"high cut 8 to 20 kHz",
         [](FilterSettings& s) { s.highCutFrequency = 20000.0f; },
         48000.0,
         {false, false, true}},
        // Both ends lie past half the rate, where the designs use the same frequency.
        {"high cut 8 to 20 kHz at 16 kHz",
         [](FilterSettings& s) { s.highCutFrequency = 20000.0f; },
         16000.0,
         {false, false, false}},
        {"everything at once",
         [](FilterSettings& s)
         {
             // Each filter passes its threshold at once: the low cut goes from 100 to 1000 Hz,
             // gain from 0 to 24 dB, and the high cut from 8000 to 20 Hz.
             s.lowCutFrequency = 1000.0f;
             s.peakGainDecibels = 24.0f;
             s.highCutFrequency = 20.0f;
         },
         48000.0,
         {true, true, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto before = ordinary();
        c.start(before);
        // after starts as a copy of before, so the row's change is the only difference between
        // them.
        auto after = before;
        c.change(after);
        const auto moves = findFarMoves(before, after, c.sampleRate);
        EXPECT_EQ(moves.lowCut, c.expected.lowCut);
        EXPECT_EQ(moves.peak, c.expected.peak);
        EXPECT_EQ(moves.highCut, c.expected.highCut);
        // A move back is as far.
        const auto back = findFarMoves(after, before, c.sampleRate);
        EXPECT_EQ(back.lowCut, moves.lowCut);
        EXPECT_EQ(back.peak, moves.peak);
        EXPECT_EQ(back.highCut, moves.highCut);
    }
}

// A knob turned across its whole range in one second, at any block size up to 512 and the usual
// rates, never moves its filter far between two blocks. The knob snaps to its parameter's steps,
// so the values here do too.
TEST(FarMoves, AKnobTurnedAtAnOrdinaryPaceNeverMovesFar)
{
    // A pointer to member lets one loop write whichever float field belongs to the knob under
    // test; the two slope parameters are not swept.
    const struct
    {
        const char* id;
        float FilterSettings::*field;
    } knobs[] = {
        {ParameterIds::lowCutFreq, &FilterSettings::lowCutFrequency},
        {ParameterIds::highCutFreq, &FilterSettings::highCutFrequency},
        {ParameterIds::peakFreq, &FilterSettings::peakFrequency},
        {ParameterIds::peakGain, &FilterSettings::peakGainDecibels},
        {ParameterIds::peakQuality, &FilterSettings::peakQ},
    };

    _7VornAudioProcessor processor;
    for (const auto& knob : knobs)
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const int blockSize : {64, 441, 512})
            {
                SCOPED_TRACE(juce::String(knob.id) + " at " + juce::String(rate) + " Hz, block " +
                             juce::String(blockSize));
                const auto& range =
                    processor.parameterState.getParameter(knob.id)->getNormalisableRange();
                // Blocks per second, truncated: 44100 / 441 gives 100 steps and 48000 / 512 gives
                // 93. n runs up to blocks inclusive, so the last step lands on the range's end.
                const auto blocks = static_cast<int>(rate / blockSize);
                auto previous = ordinary();
                for (int n = 0; n <= blocks; ++n)
                {
                    auto next = previous;
                    next.*knob.field = range.snapToLegalValue(
                        range.convertFrom0to1(static_cast<float>(n) / blocks));

                    // Step 0 jumps from ordinary() to the start of the range, which is not part of
                    // the turn, so only the later steps are checked.
                    if (n > 0)
                    {
                        // ASSERT ends the whole test at the first far step, which leaves one
                        // message instead of one for every later step.
                        ASSERT_FALSE(findFarMoves(previous, next, rate).any())
                            << "block " << n << ", value " << next.*knob.field;
                    }
                    previous = next;
                }
            }
}
