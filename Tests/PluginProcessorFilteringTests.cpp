/*
 * Measures the processor's filtering against closed-form responses. An impulse is run through in
 * blocks, each channel's output is evaluated at probe frequencies by a direct Fourier sum, and the
 * result is compared in decibels with the summed high-pass, bell and low-pass curves from the
 * analytic helpers. Further tests check exact corner and slope values, bit-identical channels and
 * block splits, parameter changes taking effect at block boundaries, and re-preparation at a new
 * rate. They also check stability when every frequency sits past Nyquist, and that mono processing
 * writes only its one channel.
 */
#include "PluginProcessor.h"
#include "support/AnalyticResponses.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Cascaded stages multiply in magnitude, so their decibels add. The slope index maps to a
// Butterworth order of 2 * slope + 2: index 0 gives order 2 (12 dB per octave), and index 3 gives
// order 8 (48 dB per octave).
double expectedDb(const ParameterSetting& s, double f, double fs)
{
    return butterworthDb(Butterworth::highPass, 2 * s.lowCutSlope + 2, s.lowCut, f, fs) +
           bellDb(f, s.peakFreq, s.peakQ, s.peakGain, fs) +
           butterworthDb(Butterworth::lowPass, 2 * s.highCutSlope + 2, s.highCut, f, fs);
}

// Runs a whole signal through the processor in blocks of the prepared size.
void processInBlocks(_7VornAudioProcessor& processor, juce::AudioBuffer<float>& signal,
                     int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of blockSize; every signal
        // in this file is such a multiple, so each block here is full.
        const int length = std::min(blockSize, signal.getNumSamples() - start);
        // The view refers to the signal's own channel memory from start on, so processing it
        // filters the signal in place.
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), signal.getNumChannels(),
                                      start, length);
        processor.processBlock(view, midi);
    }
}

// The processor's impulse response on both channels.
juce::AudioBuffer<float> impulseResponse(_7VornAudioProcessor& processor, int length)
{
    // A unit sample at index 0 on both channels; after processing, the buffer holds the first
    // length samples of the impulse response.
    juce::AudioBuffer<float> signal(2, length);
    signal.clear();
    signal.setSample(0, 0, 1.0f);
    signal.setSample(1, 0, 1.0f);
    processInBlocks(processor, signal, 512);
    return signal;
}

// Magnitude of one channel's impulse response at f, by direct evaluation of its transform.
double measuredDb(const juce::AudioBuffer<float>& response, int channel, double f, double fs)
{
    std::complex<double> sum = 0.0;
    const auto* h = response.getReadPointer(channel);
    // step is e^(-j 2 pi f / fs) and rotation holds step^n, so sum becomes the transform of the
    // truncated response at f.
    const auto step = std::polar(1.0, -2.0 * pi * f / fs);
    std::complex<double> rotation = 1.0;
    for (int n = 0; n < response.getNumSamples(); ++n)
    {
        sum += static_cast<double>(h[n]) * rotation;
        rotation *= step;
        // Repeated complex multiplication lets the magnitude of rotation drift by rounding, so
        // every 1024 samples it is scaled back to 1.
        if ((n & 1023) == 0)
            rotation /= std::abs(rotation);
    }
    // A response that sums to exactly zero gives minus infinity here.
    return 20.0 * std::log10(std::abs(sum));
}

// Float coefficients put a 20 Hz section's poles within about 4e-3 of z = 1, where rounding moves
// the response by a tenth of a decibel; deep stop bands meet the float noise of the response.
double tolerance(double expected, double f = 1000.0)
{
    // Example: -3 dB at 20 Hz allows 0.15 dB, -3 dB at 1 kHz allows 0.03 dB, -40 dB allows 0.1 dB
    // and -65 dB allows 1 dB.
    if (f < 50.0 && expected > -20.0)
        return 0.15;
    if (expected > -20.0)
        return 0.03;
    if (expected > -60.0)
        return 0.1;
    return 1.0;
}
} // namespace

//==============================================================================
TEST(ProcessorFiltering, MatchesAnalyticResponses)
{
    // Fields left out keep ParameterSetting's defaults, so the first row measures the processor as
    // it starts.
    const ParameterSetting settings[] = {
        {.name = "defaults"},
        {.name = "bell +12 dB at 1 kHz", .peakFreq = 1000.0f, .peakGain = 12.0f},
        {.name = "narrow cut at 3 kHz", .peakFreq = 3000.0f, .peakGain = -24.0f, .peakQ = 4.0f},
        {.name = "wide bell at 200 Hz", .peakFreq = 200.0f, .peakGain = 9.5f, .peakQ = 0.3f},
        {.name = "low cut 12 dB", .lowCut = 1000.0f, .lowCutSlope = 0},
        {.name = "low cut 24 dB", .lowCut = 1000.0f, .lowCutSlope = 1},
        {.name = "low cut 36 dB", .lowCut = 1000.0f, .lowCutSlope = 2},
        {.name = "low cut 48 dB", .lowCut = 1000.0f, .lowCutSlope = 3},
        {.name = "high cut 12 dB", .highCut = 2000.0f, .highCutSlope = 0},
        {.name = "high cut 24 dB", .highCut = 2000.0f, .highCutSlope = 1},
        {.name = "high cut 36 dB", .highCut = 2000.0f, .highCutSlope = 2},
        {.name = "high cut 48 dB", .highCut = 2000.0f, .highCutSlope = 3},
        {.name = "all three",
         .lowCut = 200.0f,
         .lowCutSlope = 1,
         .peakFreq = 1500.0f,
         .peakGain = 6.0f,
         .peakQ = 0.7f,
         .highCut = 8000.0f,
         .highCutSlope = 2},
    };
    // The probes include the corners and bell centres used above, such as 1000, 1500, 2000, 3000
    // and 8000 Hz.
    const double probes[] = {20.0,   60.0,   125.0,  250.0,  500.0,  1000.0,  1500.0,
                             2000.0, 2800.0, 3000.0, 4000.0, 8000.0, 12000.0, 20000.0};

    for (const double fs : {44100.0, 48000.0})
    {
        for (const auto& setting : settings)
        {
            // A new processor per setting and rate, so no filter history or earlier design carries
            // over.
            _7VornAudioProcessor processor;
            applySetting(processor, setting);
            prepareProcessor(processor, fs, 512);
            // The 32768 samples are processed as 64 blocks of 512.
            const auto response = impulseResponse(processor, 1 << 15);

            for (const double f : probes)
            {
                const double expected = expectedDb(setting, f, fs);
                if (expected < -70.0)
                    continue; // below what a float impulse response resolves reliably
                SCOPED_TRACE(juce::String(setting.name) + " at " + juce::String(fs) + " Hz, " +
                             juce::String(f) + " Hz probe");
                EXPECT_NEAR(measuredDb(response, 0, f, fs), expected, tolerance(expected, f));
                EXPECT_NEAR(measuredDb(response, 1, f, fs), expected, tolerance(expected, f));
            }
        }
    }
}

TEST(ProcessorFiltering, CornersAndSlopes)
{
    // -3.01 dB at the corner whatever the order, and 6.02 dB per octave per order well past it.
    for (int slope = 0; slope < 4; ++slope)
    {
        SCOPED_TRACE(slope);
        // Slopes 0 to 3 give orders 2, 4, 6 and 8, so the expected octave drop runs from 12.04 to
        // 48.16 dB, with tolerances of 0.5 to 2 dB.
        const int order = 2 * slope + 2;
        _7VornAudioProcessor processor;
        applySetting(processor, {.lowCut = 2000.0f, .lowCutSlope = slope});
        prepareProcessor(processor, 48000.0, 512);
        const auto response = impulseResponse(processor, 1 << 15);

        EXPECT_NEAR(measuredDb(response, 0, 2000.0, 48000.0), -3.01, 0.03);
        // 500 and 1000 Hz lie two octaves and one octave below the 2 kHz corner, where the slope
        // is near its asymptote.
        const double octaveDrop =
            measuredDb(response, 0, 1000.0, 48000.0) - measuredDb(response, 0, 500.0, 48000.0);
        EXPECT_NEAR(octaveDrop, 6.02 * order, 0.25 * order);
    }
}

TEST(ProcessorFiltering, PeakGainOfZeroIsTransparentEverywhere)
{
    _7VornAudioProcessor processor;
    // Zero gain must remove the bell entirely, even at a high Q and an odd centre. What remains is
    // expected to be the order-2 cuts at 20 Hz and 20 kHz that the unset cut fields leave.
    applySetting(processor, {.peakFreq = 4321.0f, .peakGain = 0.0f, .peakQ = 7.5f});
    prepareProcessor(processor, 44100.0, 512);
    const auto response = impulseResponse(processor, 1 << 15);
    for (const double f : {500.0, 4321.0, 9000.0})
        EXPECT_NEAR(measuredDb(response, 0, f, 44100.0),
                    butterworthDb(Butterworth::highPass, 2, 20.0, f, 44100.0) +
                        butterworthDb(Butterworth::lowPass, 2, 20000.0, f, 44100.0),
                    0.01);
}

TEST(ProcessorFiltering, ChannelsAreFilteredAlikeAndIndependently)
{
    const ParameterSetting setting{.lowCut = 300.0f,
                                   .lowCutSlope = 2,
                                   .peakFreq = 1000.0f,
                                   .peakGain = 12.0f,
                                   .peakQ = 2.0f,
                                   .highCut = 5000.0f,
                                   .highCutSlope = 1};
    _7VornAudioProcessor processor;
    applySetting(processor, setting);
    prepareProcessor(processor, 48000.0, 256);

    // A fixed seed makes every run use the same noise.
    juce::Random random(7);
    juce::AudioBuffer<float> same(2, 4096);
    for (int i = 0; i < same.getNumSamples(); ++i)
    {
        const float x = random.nextFloat() - 0.5f;
        same.setSample(0, i, x);
        same.setSample(1, i, x);
    }
    processInBlocks(processor, same, 256);
    for (int i = 0; i < same.getNumSamples(); ++i)
        ASSERT_EQ(same.getSample(0, i), same.getSample(1, i)) << "sample " << i;

    // Each channel in turn gets the impulse on a fresh processor; the other channel, silent at
    // input, must stay exactly zero, so nothing leaks between the chains.
    for (const int pulsed : {0, 1})
    {
        _7VornAudioProcessor fresh;
        applySetting(fresh, setting);
        prepareProcessor(fresh, 48000.0, 256);
        juce::AudioBuffer<float> pulse(2, 8192);
        pulse.clear();
        pulse.setSample(pulsed, 100, 1.0f);
        processInBlocks(fresh, pulse, 256);
        EXPECT_GT(pulse.getMagnitude(pulsed, 0, pulse.getNumSamples()), 0.01f);
        EXPECT_EQ(pulse.getMagnitude(1 - pulsed, 0, pulse.getNumSamples()), 0.0f);
    }
}

TEST(ProcessorFiltering, BlockSplitsDoNotChangeTheOutput)
{
    const ParameterSetting setting{.lowCut = 150.0f,
                                   .lowCutSlope = 3,
                                   .peakFreq = 2500.0f,
                                   .peakGain = -9.0f,
                                   .peakQ = 3.0f,
                                   .highCut = 6000.0f,
                                   .highCutSlope = 2};
    // Independent full-scale noise on each channel, between -1 and 1.
    juce::Random random(3);
    juce::AudioBuffer<float> input(2, 3000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Each run builds and prepares its own processor for 3000-sample blocks, so runs differ only
    // in how the 3000 samples are split.
    const auto run = [&](const std::vector<int>& splits)
    {
        _7VornAudioProcessor processor;
        applySetting(processor, setting);
        prepareProcessor(processor, 44100.0, 3000);
        juce::AudioBuffer<float> signal(input);
        juce::MidiBuffer midi;
        int start = 0;
        for (size_t k = 0; start < signal.getNumSamples(); ++k)
        {
            // Split lengths repeat in turn, and the last one is clipped to what is left; a 0 entry
            // passes an empty block and leaves start unchanged. For {7, 64, 1, 333, 0, 1000}, two
            // passes reach 2810, then 7, 64 and 1 reach 2882, and 333 is clipped to 118.
            const int length = std::min(splits[k % splits.size()], signal.getNumSamples() - start);
            juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), 2, start, length);
            processor.processBlock(view, midi);
            start += length;
        }
        return signal;
    };

    // The unsplit run is the reference that every split must reproduce exactly.
    const auto whole = run({3000});
    for (const auto& splits : {std::vector<int>{1}, std::vector<int>{7, 64, 1, 333, 0, 1000}})
    {
        const auto split = run(splits);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < whole.getNumSamples(); ++i)
                ASSERT_EQ(split.getSample(ch, i), whole.getSample(ch, i))
                    << "channel " << ch << ", sample " << i;
    }
}

TEST(ProcessorFiltering, ChangeBetweenBlocksAppliesFromTheNextBlockOnBothChannels)
{
    _7VornAudioProcessor processor;
    // Default settings; 4800 samples is 100 ms at 48 kHz, and each call of sineLevel processes one
    // such block.
    prepareProcessor(processor, 48000.0, 4800);

    const auto sineLevel = [&processor]
    {
        juce::AudioBuffer<float> sine(2, 4800);
        for (int i = 0; i < sine.getNumSamples(); ++i)
        {
            // The tone restarts at phase 0 in every block.
            const auto x = static_cast<float>(std::sin(2.0 * pi * 750.0 * i / 48000.0));
            sine.setSample(0, i, x);
            sine.setSample(1, i, x);
        }
        juce::MidiBuffer midi;
        processor.processBlock(sine, midi);
        // Past the transient: the second half of the block.
        return std::pair{sine.getMagnitude(0, 2400, 2400), sine.getMagnitude(1, 2400, 2400)};
    };

    const auto before = sineLevel();
    // The change lands between blocks, so the settled half of the second block must already show
    // the full new gain on both channels.
    setParameter(processor, ParameterIds::peakGain, 12.0f);
    const auto after = sineLevel();

    // The expected rise is the bell's gain at its own centre, taking the bell at 750 Hz with Q 1;
    // the unchanged cut stages cancel in the ratio of the two levels.
    const double expectedRise = bellDb(750.0, 750.0, 1.0, 12.0, 48000.0);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(after.first / before.first), expectedRise, 0.05);
    EXPECT_NEAR(juce::Decibels::gainToDecibels(after.second / before.second), expectedRise, 0.05);
}

TEST(ProcessorFiltering, PreparingAgainDesignsForTheNewRateAndClearsHistory)
{
    const ParameterSetting setting{.lowCut = 400.0f,
                                   .lowCutSlope = 1,
                                   .peakFreq = 3000.0f,
                                   .peakGain = 6.0f,
                                   .peakQ = 1.0f,
                                   .highCut = 9000.0f,
                                   .highCutSlope = 3};
    _7VornAudioProcessor processor;
    applySetting(processor, setting);
    prepareProcessor(processor, 44100.0, 512);

    // A square-like wave, +0.9 for 3 of every 7 samples and -0.9 otherwise, fills every stage's
    // history before the rate changes.
    juce::AudioBuffer<float> loud(2, 2048);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample(ch, i, (i % 7 < 3) ? 0.9f : -0.9f);
    processInBlocks(processor, loud, 512);

    // After release and a new prepare at 48 kHz, the impulse response must match the 48 kHz
    // design; leftover coefficients or history from the loud block would show as a mismatch.
    processor.releaseResources();
    prepareProcessor(processor, 48000.0, 512);
    const auto response = impulseResponse(processor, 1 << 14);
    // tolerance is called without a frequency, so the 20 to 50 Hz allowance never applies; every
    // probe here is 250 Hz or higher.
    for (const double f : {250.0, 1000.0, 3000.0, 9000.0, 12000.0})
        EXPECT_NEAR(measuredDb(response, 0, f, 48000.0), expectedDb(setting, f, 48000.0),
                    tolerance(expectedDb(setting, f, 48000.0)));
}

// At low device rates the 20 kHz top of the frequency ranges lies past Nyquist; the output must
// stay finite and bounded however the filters are set.
TEST(ProcessorFiltering, LowSampleRatesStayStableWithEveryFrequencyAtTheTop)
{
    // Nyquist at these rates is 4, 8, 11.025 and 16 kHz, all below the 20 kHz that every frequency
    // is set to.
    for (const double fs : {8000.0, 16000.0, 22050.0, 32000.0})
    {
        for (const float gain : {-24.0f, 24.0f})
        {
            SCOPED_TRACE(juce::String(fs) + " Hz, gain " + juce::String(gain));
            _7VornAudioProcessor processor;
            applySetting(processor, {.lowCut = 20000.0f,
                                     .lowCutSlope = 3,
                                     .peakFreq = 20000.0f,
                                     .peakGain = gain,
                                     .peakQ = 10.0f,
                                     .highCut = 20000.0f,
                                     .highCutSlope = 3});
            prepareProcessor(processor, fs, 512);

            juce::Random random(11);
            juce::AudioBuffer<float> block(2, 512);
            juce::MidiBuffer midi;
            float peak = 0.0f;
            bool finite = true;
            // About five seconds of full-scale noise; at 8 kHz, 8000 * 5 / 512 gives 78 blocks.
            for (int n = 0; n < static_cast<int>(fs) * 5 / 512; ++n)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        block.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
                processor.processBlock(block, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        finite = finite && std::isfinite(block.getSample(ch, i));
                // The two-argument getMagnitude spans all channels of the block.
                peak = std::max(peak, block.getMagnitude(0, 512));
            }
            EXPECT_TRUE(finite);
            // A peak under 100, 40 dB above the unit input, counts as bounded.
            EXPECT_LT(peak, 100.0f);
        }
    }
}

TEST(ProcessorFiltering, MonoBlockUsesTheLeftChainAndTouchesNothingElse)
{
    const ParameterSetting setting{.lowCut = 500.0f,
                                   .lowCutSlope = 1,
                                   .peakFreq = 2000.0f,
                                   .peakGain = 10.0f,
                                   .peakQ = 2.0f,
                                   .highCut = 7000.0f,
                                   .highCutSlope = 0};
    juce::Random random(5);
    std::vector<float> input(1024);
    for (auto& x : input)
        x = random.nextFloat() - 0.5f;

    // Reference: the left channel of a stereo processor.
    _7VornAudioProcessor stereo;
    applySetting(stereo, setting);
    prepareProcessor(stereo, 48000.0, 256);
    // The right channel stays silent; only the left output serves as the reference.
    juce::AudioBuffer<float> reference(2, 1024);
    reference.clear();
    reference.copyFrom(0, 0, input.data(), 1024);
    processInBlocks(stereo, reference, 256);

    _7VornAudioProcessor mono;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    // The mono layout must be accepted before the settings and prepare, so the processor is
    // prepared for one channel.
    ASSERT_TRUE(mono.setBusesLayout(layout));
    applySetting(mono, setting);
    prepareProcessor(mono, 48000.0, 256);

    // One channel inside guard memory: nothing outside it may change.
    constexpr float guard = 12345.0f;
    // 1024 guard samples sit on each side of the 1024-sample channel in the middle.
    std::vector<float> memory(3 * 1024, guard);
    std::copy(input.begin(), input.end(), memory.begin() + 1024);
    float* channels[] = {memory.data() + 1024, nullptr};
    juce::MidiBuffer midi;
    for (int start = 0; start < 1024; start += 256)
    {
        // Each view is a one-channel, 256-sample window into the middle region, processed in
        // place.
        float* block[] = {channels[0] + start};
        juce::AudioBuffer<float> view(block, 1, 256);
        mono.processBlock(view, midi);
    }

    for (int i = 0; i < 1024; ++i)
    {
        // The mono output must equal the stereo reference's left channel exactly, and both guard
        // regions must keep their value.
        ASSERT_EQ(memory[static_cast<size_t>(1024 + i)], reference.getSample(0, i)) << i;
        ASSERT_EQ(memory[static_cast<size_t>(i)], guard);
        ASSERT_EQ(memory[static_cast<size_t>(2048 + i)], guard);
    }
}
