/*
 * Exercises the processor where its filters are most fragile and checks that its runaway guard
 * stays silent otherwise. The stability tests read every active biquad after preparation and test
 * its poles in double, then run noise with DC through 20 Hz corners at very high rates. The
 * protection tests drive noise block by block through runNoise while automation changes settings,
 * and OutputWatch collects the peak and finiteness of everything that comes out. Where nothing
 * should run away, the output is compared sample for sample with UnguardedChains loaded from the
 * same settings, or with a processor started at the target settings. The edge cases cover hosts
 * that give no usable sample rate, and a sweep over rates, block sizes and extreme settings.
 */
#include "PluginProcessor.h"
#include "support/BufferMatch.h"
#include "support/ChainHelpers.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <vector>

namespace
{
// The guard's own limit, taken from RunawayGuard, so that the automation tests hold the output to
// exactly what the guard allows.
constexpr float bound = RunawayGuard::runawayBound;

// Noise at -6 dBFS peak on both channels, with an optional DC offset.
void fillNoise(juce::AudioBuffer<float>& buffer, juce::Random& random, float dc = 0.0f)
{
    // nextFloat lies in [0, 1), so each sample lies in [-0.5, 0.5) plus dc. Each channel draws its
    // own values, channel 0 first, so the two channels differ.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, random.nextFloat() - 0.5f + dc);
}

// The loudest output sample seen, and whether every one was finite.
struct OutputWatch
{
    // Accumulates over calls, so one watch can follow a whole run. A non-finite sample clears
    // finite and is kept out of the peak.
    void look(const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample(ch, i);
                if (!std::isfinite(x))
                    finite = false;
                else
                    peak = std::max(peak, std::abs(x));
            }
    }

    // A single NaN or infinity fails the watch, whatever the peak.
    bool heldWithin(float limit) const { return finite && peak <= limit; }

    float peak = 0.0f;
    bool finite = true;
};

// Runs numSamples of noise through the processor in blocks of blockSize; beforeBlock may change
// the settings, as host automation does, before every block.
OutputWatch runNoise(_7VornAudioProcessor& processor, int numSamples, int blockSize,
                     const std::function<void(int)>& beforeBlock = {}, float dc = 0.0f)
{
    // A fixed seed gives every run the same noise, so failures repeat.
    juce::Random random(17);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    OutputWatch watch;
    // n counts blocks and done counts samples. Only whole blocks run, so a run can overshoot
    // numSamples by up to blockSize - 1 samples: 8192 samples in blocks of 7 take 1171 blocks, or
    // 8197 samples.
    for (int n = 0, done = 0; done < numSamples; ++n, done += blockSize)
    {
        // An empty function means the settings stay fixed.
        if (beforeBlock)
            beforeBlock(n);
        fillNoise(block, random, dc);
        processor.processBlock(block, midi);
        watch.look(block);
    }
    return watch;
}

// Serialises a setting by applying it to a throwaway processor; the block is returned by value
// once that processor is gone.
juce::MemoryBlock stateOf(const ParameterSetting& setting)
{
    _7VornAudioProcessor source;
    applySetting(source, setting);
    juce::MemoryBlock state;
    source.getStateInformation(state);
    return state;
}

// Poles of 1 + a1 z^-1 + a2 z^-2 strictly inside the unit circle (the stability triangle),
// decided in double from the float coefficients a filter actually runs.
bool isStrictlyStable(const juce::dsp::IIR::Coefficients<float>& c)
{
    // The raw layout is b0..bN followed by a1..aN, with a0 divided out. A first-order section
    // holds b0, b1, a1, so raw[2] is a1 and its single pole at -a1 is inside the circle when |a1|
    // < 1.
    const auto* raw = c.getRawCoefficients();
    if (c.getFilterOrder() == 1)
        return std::abs(static_cast<double>(raw[2])) < 1.0;
    const auto a1 = static_cast<double>(raw[3]);
    const auto a2 = static_cast<double>(raw[4]);
    // For z^2 + a1 z + a2, the roots lie strictly inside the unit circle exactly when |a2| < 1 and
    // |a1| < 1 + a2.
    return std::abs(a2) < 1.0 && std::abs(a1) < 1.0 + a2;
}

// Used only in failure messages, and it reads the section as second order.
double largestPoleRadius(const juce::dsp::IIR::Coefficients<float>& c)
{
    const auto* raw = c.getRawCoefficients();
    const auto a1 = static_cast<double>(raw[3]);
    const auto a2 = static_cast<double>(raw[4]);
    const auto discriminant = a1 * a1 - 4.0 * a2;
    // Complex roots form a conjugate pair whose product is a2, so each has radius sqrt(a2). Real
    // roots are (-a1 ± sqrt(d)) / 2, and the larger magnitude is reported.
    if (discriminant < 0.0)
        return std::sqrt(a2);
    const auto root = std::sqrt(discriminant);
    return std::max(std::abs(-a1 + root), std::abs(-a1 - root)) / 2.0;
}

// Skips stages the cascade has bypassed, so only the sections that actually run are checked.
template <int Index>
void collectIfActive(const CutCascade& cascade,
                     std::vector<const juce::dsp::IIR::Coefficients<float>*>& sections)
{
    if (!cascade.isBypassed<Index>())
        sections.push_back(cascade.get<Index>().coefficients.get());
}

// The peak section always comes first, followed by the active stages of the low cut and then the
// high cut.
std::vector<const juce::dsp::IIR::Coefficients<float>*> activeSections(const ChannelChain& chain)
{
    std::vector<const juce::dsp::IIR::Coefficients<float>*> sections{
        chain.get<FilterStage::peakStage>().coefficients.get()};
    for (const auto* cascade :
         {&chain.get<FilterStage::lowCutStage>(), &chain.get<FilterStage::highCutStage>()})
    {
        collectIfActive<0>(*cascade, sections);
        collectIfActive<1>(*cascade, sections);
        collectIfActive<2>(*cascade, sections);
        collectIfActive<3>(*cascade, sections);
    }
    return sections;
}
} // namespace

//==============================================================================
// Low corners at high sample rates put poles within a hair of z = 1, where a design in float
// rounds them onto or outside the unit circle; at 705.6 and 768 kHz even a double design, rounded,
// can land on it.
TEST(DesignStability, EveryLoadedSectionIsStableFrom8To768Kilohertz)
{
    // Every combination gets a fresh processor, so no state carries over from the previous one.
    for (const double rate :
         {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0})
        for (const float corner : {20.0f, 21.0f, 23.0f, 25.0f, 28.0f, 40.0f, 19000.0f, 20000.0f})
            for (int slope = 0; slope < 4; ++slope)
                for (const float gain : {-24.0f, 24.0f})
                {
                    _7VornAudioProcessor processor;
                    // One corner drives all three filters at once, putting the bell at the same
                    // extreme as both cuts.
                    applySetting(processor, {.lowCut = corner,
                                             .lowCutSlope = slope,
                                             .peakFreq = corner,
                                             .peakGain = gain,
                                             .peakQ = 10.0f,
                                             .highCut = corner,
                                             .highCutSlope = slope});
                    prepareProcessor(processor, rate, 512);

                    const auto sections = activeSections(processor.leftFilterChain);
                    // A slope index s leaves s + 1 stages active in each cut, plus the one bell:
                    // 2s + 3. Slope 3 gives 4 + 4 + 1 = 9.
                    ASSERT_EQ(sections.size(), static_cast<size_t>(2 * slope + 3));
                    // The first unstable section stops the test and reports its largest pole
                    // radius.
                    for (const auto* section : sections)
                        ASSERT_TRUE(isStrictlyStable(*section))
                            << rate << " Hz, corner " << corner << " Hz, slope " << slope
                            << ", gain " << gain << ": pole radius " << largestPoleRadius(*section);
                }
}

TEST(DesignStability, NoiseAt384KilohertzStaysBoundedThroughTwentyHertzCorners)
{
    const struct
    {
        const char* name;
        ParameterSetting setting;
    } cases[] = {
        {"low cut 20 Hz, 48 dB/oct", {.lowCut = 20.0f, .lowCutSlope = 3}},
        {"high cut 20 Hz, 12 dB/oct", {.highCut = 20.0f, .highCutSlope = 0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _7VornAudioProcessor processor;
        applySetting(processor, c.setting);
        prepareProcessor(processor, 384000.0, 4096);
        // 20 * 384000 samples is 20 seconds of noise on a DC of 0.05, so input samples stay below
        // 0.55 in magnitude. Output must stay within 2.0.
        const auto watch = runNoise(processor, 20 * 384000, 4096, {}, 0.05f);
        EXPECT_TRUE(watch.heldWithin(2.0f)) << "peak " << watch.peak;
    }
}

// A pole on the circle at z = 1 integrates whatever reaches it: the low cut that should remove the
// input's DC lets the output wander instead, by tenths within a second or two.
TEST(DesignStability, TwentyHertzLowCutsKeepDcOutAt705And768Kilohertz)
{
    const struct
    {
        double rate;
        int lowCutSlope;
    } cases[] = {{768000.0, 0}, {705600.0, 3}};
    // At 768 kHz a 100 ms window is 76800 samples, exactly 150 blocks. At 705.6 kHz it is 70560
    // samples, which is not a whole number of blocks, so windows are closed sample by sample
    // below.
    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.rate) + " Hz, slope " + juce::String(c.lowCutSlope));
        _7VornAudioProcessor processor;
        applySetting(processor, {.lowCut = 20.0f, .lowCutSlope = c.lowCutSlope});
        prepareProcessor(processor, c.rate, blockSize);

        // Means over 100 ms windows of noise (peak 0.5) on a DC of 0.05: the noise alone leaves a
        // few thousandths.
        const auto window = static_cast<int>(c.rate / 10.0);
        // The same seed as runNoise, used directly here because the means are taken per window
        // rather than per block.
        juce::Random random(17);
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        std::array<double, 2> sums{};
        double largestMean = 0.0;
        // Twenty windows make two seconds. At 705.6 kHz the loop runs 2757 blocks, and the samples
        // past the twentieth window never complete a window, so they are not counted.
        for (int n = 0; n < 20 * window; n += blockSize)
        {
            fillNoise(block, random, 0.05f);
            processor.processBlock(block, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                for (size_t ch = 0; ch < 2; ++ch)
                    sums[ch] += block.getSample(static_cast<int>(ch), i);
                // n + i + 1 is the number of samples processed so far. At each multiple of the
                // window, both channel sums become means and are reset.
                if ((n + i + 1) % window == 0)
                    for (auto& sum : sums)
                    {
                        // The largest mean over both channels and every window.
                        largestMean = std::max(largestMean, std::abs(sum) / window);
                        sum = 0.0;
                    }
            }
        }
        // 0.01 is a fifth of the input's DC; a cut that holds leaves only the few thousandths that
        // the noise itself gives.
        EXPECT_LT(largestMean, 0.01);
    }
}

//==============================================================================
// A setting toggled at every host block, as automation does: the history built under one value
// is scaled far beyond the signal by the other.
TEST(RunawayProtection, SettingsToggledAtEveryBlockStayFiniteAndBounded)
{
    const struct
    {
        const char* name;
        ParameterSetting base;
        const char* id;
        float a, b;
    } toggles[] = {
        {"peak 20 Hz <-> 20 kHz",
         {.peakGain = 24.0f, .peakQ = 10.0f},
         ParameterIds::peakFreq,
         20.0f,
         20000.0f},
        {"peak 20 Hz <-> 2 kHz",
         {.peakGain = 24.0f, .peakQ = 10.0f},
         ParameterIds::peakFreq,
         20.0f,
         2000.0f},
        {"low cut 20 Hz <-> 20 kHz", {.lowCutSlope = 3}, ParameterIds::lowCutFreq, 20.0f, 20000.0f},
    };

    // Smaller blocks switch the setting more often: at 16 samples the value changes every third of
    // a millisecond.
    for (const auto& toggle : toggles)
        for (const int blockSize : {16, 32, 64, 512, 1024, 4096})
        {
            SCOPED_TRACE(juce::String(toggle.name) + ", block " + juce::String(blockSize));
            _7VornAudioProcessor processor;
            applySetting(processor, toggle.base);
            prepareProcessor(processor, 48000.0, blockSize);
            // Two seconds at 48 kHz; even blocks take a and odd blocks take b.
            const auto watch = runNoise(
                processor, 2 * 48000, blockSize,
                [&](int block)
                { setParameter(processor, toggle.id, block % 2 == 0 ? toggle.a : toggle.b); });
            EXPECT_TRUE(watch.heldWithin(bound)) << "peak " << watch.peak;
        }
}

TEST(RunawayProtection, RandomChangesOfEverySettingEvery32SamplesFor10Seconds)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, 32);
    // Its own seed for the settings. The noise comes from runNoise's seed 17, so the two sequences
    // are independent.
    juce::Random random(99);
    const auto watch = runNoise(processor, 10 * 48000, 32,
                                [&](int)
                                {
                                    // Every parameter, including both slope choices, gets a fresh
                                    // normalised value before each of the 15000 blocks.
                                    for (auto* parameter : processor.getParameters())
                                        parameter->setValueNotifyingHost(random.nextFloat());
                                });
    EXPECT_TRUE(watch.heldWithin(bound)) << "peak " << watch.peak;
}

// Where nothing runs away, the guard must not be heard: the output is, bit for bit, what two
// chains of the same design give on their own, also for blocks longer than prepared.
TEST(RunawayProtection, OutputIsExactlyTheChainsOwnWhereNothingRunsAway)
{
    // The default setting, a setting with every stage active away from the extremes, and a 20 Hz
    // low cut under a deep, broad bell at 40 Hz.
    const ParameterSetting settings[] = {
        {},
        {.lowCut = 120.0f,
         .lowCutSlope = 3,
         .peakFreq = 2500.0f,
         .peakGain = 12.0f,
         .peakQ = 4.0f,
         .highCut = 6000.0f,
         .highCutSlope = 2},
        {.lowCut = 20.0f, .lowCutSlope = 1, .peakFreq = 40.0f, .peakGain = -24.0f, .peakQ = 0.3f},
    };
    constexpr double rate = 44100.0;
    constexpr int prepared = 256;

    for (const auto& setting : settings)
    {
        _7VornAudioProcessor processor;
        applySetting(processor, setting);
        prepareProcessor(processor, rate, prepared);

        // Reference chains of the same design, with no guard, loaded from the same parameter state
        // as the processor.
        UnguardedChains unguarded(rate, prepared);
        unguarded.load(readFilterSettings(processor.parameterState));

        juce::Random random(5);
        juce::MidiBuffer midi;
        // Filter history carries from block to block on both sides, through lengths of one sample,
        // odd sizes, and twice the prepared size.
        for (const int length : {256, 1, 100, 700, 256, 2 * prepared})
        {
            juce::AudioBuffer<float> block(2, length);
            fillNoise(block, random);
            // Copied before processing, so both paths filter identical input.
            juce::AudioBuffer<float> expected(block);
            processor.processBlock(block, midi);

            unguarded.filter(expected);
            ASSERT_TRUE(sameSamples(block, expected)) << "a block of " << length;
        }
    }
}

// The runaway test follows the input's recent peak, falling 6 dB a second, while the slowest tail
// of a steady setting (a +24 dB, Q 10 bell at 20 Hz) dies away at about 14 dB a second. So no
// steady setting trips it, not when a resonance is fed for seconds and the input then stops, nor
// on bursts and impulses: the output is, to the last sample, what unguarded chains give.
class SteadySettingsUnderTheGuard : public testing::TestWithParam<const char*>
{
};

// Every combination of rate, bell centre and slope uses the loudest, narrowest bell at its default
// cut corners.
TEST_P(SteadySettingsUnderTheGuard, NeverTripIt)
{
    const std::string input = GetParam();
    constexpr int blockSize = 512;

    for (const double rate : {48000.0, 192000.0})
        for (const float bell : {20.0f, 1000.0f})
            for (const int slope : {0, 3})
            {
                SCOPED_TRACE(juce::String(bell) + " Hz bell, slope " + juce::String(slope) +
                             " at " + juce::String(rate) + " Hz");
                const ParameterSetting setting{.lowCutSlope = slope,
                                               .peakFreq = bell,
                                               .peakGain = 24.0f,
                                               .peakQ = 10.0f,
                                               .highCutSlope = slope};
                _7VornAudioProcessor processor;
                applySetting(processor, setting);
                prepareProcessor(processor, rate, blockSize);
                UnguardedChains unguarded(rate, blockSize);
                unguarded.load(readFilterSettings(processor.parameterState));

                // The sine runs for 2 seconds and is followed by 8 seconds of silence, so the
                // resonance's whole decay is checked. The other inputs run 5 seconds.
                const auto seconds = input == "sine" ? 10.0 : 5.0;
                const auto total = static_cast<int>(seconds * rate);
                juce::Random random(31);
                juce::AudioBuffer<float> block(2, blockSize);
                juce::MidiBuffer midi;
                // Only whole blocks run; any remainder shorter than a block is dropped.
                for (int from = 0; from + blockSize <= total; from += blockSize)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto n = from + i;
                        const auto t = n / rate;
                        float x = 0.0f;
                        // A 20 Hz sine feeds the 20 Hz bell at its centre. Otherwise there is half
                        // a second of noise, or an impulse every rate / 2 samples, which is every
                        // half second.
                        if (input == "sine")
                            x = t < 2.0
                                    ? 0.5f * static_cast<float>(std::sin(
                                                 2.0 * juce::MathConstants<double>::pi * 20.0 * t))
                                    : 0.0f;
                        else if (input == "burst")
                            x = t < 0.5 ? random.nextFloat() - 0.5f : 0.0f;
                        else
                            x = n % static_cast<int>(rate / 2.0) == 0 ? 0.5f : 0.0f;
                        block.setSample(0, i, x);
                        block.setSample(1, i, x);
                    }
                    juce::AudioBuffer<float> expected(block);
                    processor.processBlock(block, midi);
                    unguarded.filter(expected);
                    // Stops at the first block that differs and reports the block's starting
                    // sample.
                    ASSERT_TRUE(sameSamples(block, expected)) << "the block at " << from;
                }
            }
}

// Gives each instance a readable name in place of its index.
INSTANTIATE_TEST_SUITE_P(RunawayProtection, SteadySettingsUnderTheGuard,
                         testing::Values("sine", "burst", "impulses"),
                         [](const testing::TestParamInfo<const char*>& input)
                         {
                             const std::string name = input.param;
                             return name == "sine"    ? std::string("SineForTwoSecondsThenSilence")
                                    : name == "burst" ? std::string("NoiseBurstThenSilence")
                                                      : std::string("ImpulsesEveryHalfSecond");
                         });

// A state loaded while audio runs moves every setting at once: the blocks that follow start from
// rest under the new settings, as a processor that started there would.
TEST(RunawayProtection, StateLoadedMidStreamStartsTheNewSettingsFromRest)
{
    const struct
    {
        const char* name;
        ParameterSetting from, to;
    } jumps[] = {
        {"high cut 20 kHz -> 20 Hz, 48 dB/oct",
         {.highCutSlope = 3},
         {.highCut = 20.0f, .highCutSlope = 3}},
        {"low cut 20 Hz -> 20 kHz, 48 dB/oct",
         {.lowCutSlope = 3},
         {.lowCut = 20000.0f, .lowCutSlope = 3}},
        {"narrow cut 20 Hz -> 15 kHz",
         {.peakFreq = 20.0f, .peakGain = -24.0f, .peakQ = 10.0f},
         {.peakFreq = 15000.0f, .peakGain = -24.0f, .peakQ = 10.0f}},
    };
    constexpr int blockSize = 512;
    // 18 * 512 = 9216 samples, 192 ms at 48 kHz.
    constexpr int blocksAfter = 18; // about 190 ms at 48 kHz

    for (const auto& jump : jumps)
    {
        SCOPED_TRACE(jump.name);
        _7VornAudioProcessor processor;
        applySetting(processor, jump.from);
        prepareProcessor(processor, 48000.0, blockSize);
        // Built in its own processor, so loading it changes every setting of this one at once.
        const auto state = stateOf(jump.to);

        // The reference starts at rest under the target settings and never sees the first 40
        // blocks.
        _7VornAudioProcessor startedThere;
        applySetting(startedThere, jump.to);
        prepareProcessor(startedThere, 48000.0, blockSize);

        juce::Random random(23);
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        // Forty blocks, about 427 ms, build up history under the old settings.
        for (int n = 0; n < 40; ++n)
        {
            fillNoise(block, random);
            processor.processBlock(block, midi);
        }

        // Loaded between blocks, as a host would do while playing.
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

        OutputWatch after;
        for (int n = 0; n < blocksAfter; ++n)
        {
            fillNoise(block, random);
            juce::AudioBuffer<float> expected(block);
            processor.processBlock(block, midi);
            // Both take the same input, so exact equality shows that the old history was dropped
            // at the load.
            startedThere.processBlock(expected, midi);
            after.look(block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ(block.getSample(ch, i), expected.getSample(ch, i))
                        << "block " << n << ", channel " << ch << ", sample " << i;
        }
        // The input's peak is 0.5; none of these settings has gain above 0 dB.
        EXPECT_TRUE(after.heldWithin(2.0f * 0.5f)) << "peak " << after.peak;
    }
}

//==============================================================================
// A host may play before it has given a sample rate. Nothing can be designed then: audio passes
// through unfiltered, a restored state only sets the parameters, and no assertion fires.
TEST(ProcessorEdgeCases, WithoutASampleRateAudioPassesUnfiltered)
{
    // A 1 kHz, 48 dB/oct low cut and a +12 dB bell change noise unmistakably, so any filtering
    // would show.
    const ParameterSetting audible{.lowCut = 1000.0f, .lowCutSlope = 3, .peakGain = 12.0f};
    const auto state = stateOf(audible);

    const struct
    {
        const char* name;
        std::function<void(_7VornAudioProcessor&)> setUp;
    } cases[] = {
        {"prepared, no rate ever set", [](auto& p) { p.prepareToPlay(48000.0, 512); }},
        {"a rate of zero",
         [](auto& p)
         {
             // The rate is set to zero on the processor itself as well as passed to prepareToPlay.
             // In the first case, prepareToPlay is given 48000 while no rate is ever set, and that
             // case too expects pass-through.
             p.setRateAndBufferSizeDetails(0.0, 512);
             p.prepareToPlay(0.0, 512);
         }},
        {"a rate that is not a number",
         [](auto& p)
         {
             p.setRateAndBufferSizeDetails(std::numeric_limits<double>::quiet_NaN(), 512);
             p.prepareToPlay(std::numeric_limits<double>::quiet_NaN(), 512);
         }},
        {"rate taken back to zero after playing",
         [](auto& p)
         {
             // Playing at 48 kHz first gives the filters designs and history. The rate then drops
             // to zero without a new preparation, and the blocks after that must still pass
             // through.
             prepareProcessor(p, 48000.0, 512);
             juce::AudioBuffer<float> block(2, 512);
             block.clear();
             juce::MidiBuffer midi;
             p.processBlock(block, midi);
             p.setRateAndBufferSizeDetails(0.0, 512);
         }},
        {"a state restored before any rate, then prepared",
         [&state](auto& p)
         {
             // The restore comes before any rate. The preparation that follows sets none either,
             // so pass-through is still expected.
             p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
             p.prepareToPlay(48000.0, 512);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        _7VornAudioProcessor processor;
        // The audible setting is applied before setUp, so in the restore case the state overwrites
        // the same values.
        applySetting(processor, audible);
        c.setUp(processor);

        juce::Random random(8);
        juce::AudioBuffer<float> block(2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; n < 4; ++n)
        {
            fillNoise(block, random);
            const juce::AudioBuffer<float> input(block);
            processor.processBlock(block, midi);
            // Exact equality: unfiltered audio is passed through untouched, not just
            // approximately.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ(block.getSample(ch, i), input.getSample(ch, i));
        }
    }
}

// Once a rate arrives, the next preparation designs from the settings a restore left.
TEST(ProcessorEdgeCases, StateRestoredWithoutARateIsDesignedAtTheNextPreparation)
{
    const ParameterSetting restored{.lowCut = 1000.0f, .lowCutSlope = 3};
    const auto state = stateOf(restored);

    _7VornAudioProcessor processor;
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // The restore sets the parameters even though no rate exists to design from.
    EXPECT_EQ(parameterValue(processor, ParameterIds::lowCutFreq), 1000.0f);
    EXPECT_EQ(parameterValue(processor, ParameterIds::lowCutSlope), 3.0f);

    // One block of 4800 samples, 100 ms at 48 kHz.
    prepareProcessor(processor, 48000.0, 4800);
    juce::AudioBuffer<float> sine(2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            sine.setSample(ch, i,
                           static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi *
                                                       250.0 * i / 48000.0)));
    juce::MidiBuffer midi;
    // 250 Hz is two octaves below the 1 kHz corner.
    processor.processBlock(sine, midi);
    // Two octaves below an eighth-order corner: 96 dB down analytically; past the transient it is
    // far below -60 dB.
    EXPECT_LT(sine.getMagnitude(0, 2400, 2400), 1.0e-3f);
    // The second half of the block skips the transient; 1e-3 is -60 dB, with both channels
    // checked.
    EXPECT_LT(sine.getMagnitude(1, 2400, 2400), 1.0e-3f);
}

//==============================================================================
// The net under all of it: device rates from 8 to 768 kHz, block sizes from 1 to twice the
// prepared size, the most extreme settings and the fastest automation.
TEST(ProcessorEdgeCases, EveryRateBlockSizeAndExtremeSettingStaysFiniteAndBounded)
{
    // A null toggledId leaves the setting fixed; otherwise it alternates between a and b at every
    // block.
    const struct
    {
        const char* name;
        ParameterSetting setting;
        const char* toggledId = nullptr;
        float a = 0.0f, b = 0.0f;
    } extremes[] = {
        {"everything at 20 Hz, steepest, +24 dB, Q 10",
         {.lowCut = 20.0f,
          .lowCutSlope = 3,
          .peakFreq = 20.0f,
          .peakGain = 24.0f,
          .peakQ = 10.0f,
          .highCut = 20.0f,
          .highCutSlope = 3}},
        {"everything at 20 kHz, steepest, -24 dB, Q 0.1",
         {.lowCut = 20000.0f,
          .lowCutSlope = 3,
          .peakFreq = 20000.0f,
          .peakGain = -24.0f,
          .peakQ = 0.1f,
          .highCut = 20000.0f,
          .highCutSlope = 3}},
        {"+24 dB, Q 10 bell at 20 kHz", {.peakFreq = 20000.0f, .peakGain = 24.0f, .peakQ = 10.0f}},
        {"bell toggled 20 Hz <-> 20 kHz",
         {.peakGain = 24.0f, .peakQ = 10.0f},
         ParameterIds::peakFreq,
         20.0f,
         20000.0f},
        {"low cut toggled 20 Hz <-> 20 kHz",
         {.lowCutSlope = 3},
         ParameterIds::lowCutFreq,
         20.0f,
         20000.0f},
    };
    // Blocks of 4096 and 1024 samples run longer than this prepared size, while 1 and 7 run far
    // shorter.
    constexpr int prepared = 512;

    // Ten rates, five block sizes and five extremes give 250 fresh processors.
    for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0,
                              384000.0, 705600.0, 768000.0})
        for (const int blockSize : {1, 7, prepared, 4096, 2 * prepared})
            for (const auto& extreme : extremes)
            {
                SCOPED_TRACE(juce::String(extreme.name) + " at " + juce::String(rate) +
                             " Hz, block " + juce::String(blockSize));
                _7VornAudioProcessor processor;
                applySetting(processor, extreme.setting);
                prepareProcessor(processor, rate, prepared);
                // 8192 samples each. At a block size of 1, a toggled setting changes at every
                // sample.
                const auto watch =
                    runNoise(processor, 8192, blockSize,
                             [&](int block)
                             {
                                 if (extreme.toggledId != nullptr)
                                     setParameter(processor, extreme.toggledId,
                                                  block % 2 == 0 ? extreme.a : extreme.b);
                             });
                // ASSERT stops at the first run that leaves the bound or produces a non-finite
                // sample.
                ASSERT_TRUE(watch.heldWithin(bound)) << "peak " << watch.peak;
            }
}
