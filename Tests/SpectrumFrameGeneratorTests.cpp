/*
 * Checks the generator that turns the first FFT length of channel zero into a frame of decibel
 * levels per bin, queued until popped. The fixture sets order 11 before each test, and frameOf
 * computes one frame and pops it at once, so each check reads the frame it just made. The cases
 * cover the frame's size, silence at the floor, the window's main lobe, scalloping and side lobes
 * for sines, which samples are read, zero-padding of short input, independence between frames, and
 * dropping when the queue is full.
 */
#include "SpectrumFrameGenerator.h"
#include "support/FifoDepth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Frame = std::vector<float>;
using Buffer = juce::AudioBuffer<float>;

// Must equal 2 to the power fftOrder: 2^11 = 2048, which the first test checks through
// getFftLength.
constexpr int fftOrder = 11;
constexpr int fftLength = 2048;
// Only the first numBins values of a frame are read as bin levels, though a frame holds 2 *
// fftLength values.
constexpr int numBins = fftLength / 2;
// Levels below this come out as exactly this value, so silent and distant bins can be compared
// with EXPECT_EQ rather than a tolerance.
constexpr float displayFloor = -48.0f;

// Coefficients of the 4-term Blackman-Harris window. For a periodic window of this form the
// transform of a bin-centred tone is nonzero only within three bins of the tone, at a_m / (2 a0)
// of the peak; the window's highest side lobe is -92 dB and its scalloping loss 0.83 dB (Harris,
// 1978).
constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;

// Amplitude ratio to dB: for example a1 / (2 a0) = 0.48829 / 0.7175 ≈ 0.6805, which gives about
// -3.34 dB.
double relativeDecibels(double ratio) { return 20.0 * std::log10(ratio); }

// Only channel 0 gets the sine; any other channel stays cleared. binsPerFft counts cycles per
// fftLength samples, so a whole number k lands exactly on bin k and 300.5 falls midway between
// bins 300 and 301.
Buffer makeSine(double binsPerFft, int numChannels = 1, int numSamples = fftLength)
{
    Buffer buffer(numChannels, numSamples);
    buffer.clear();
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample(0, i,
                         static_cast<float>(std::sin(juce::MathConstants<double>::twoPi *
                                                     binsPerFft * i / fftLength)));
    return buffer;
}

// nextFloat is in [0, 1), so each sample is in [-1, 1); the same seed gives the same noise.
Buffer makeNoise(int numChannels, int numSamples, juce::int64 seed)
{
    juce::Random random(seed);
    Buffer buffer(numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(channel, i, 2.0f * random.nextFloat() - 1.0f);
    return buffer;
}

class SpectrumFrameGeneratorTest : public ::testing::Test
{
protected:
    void SetUp() override { generator.setOrder(fftOrder); }

    // The popped frame is the one just computed only if the queue was empty beforehand;
    // EXPECT_TRUE fails the test when no frame was queued.
    Frame frameOf(const Buffer& buffer, float floor = displayFloor)
    {
        generator.computeFrame(buffer, floor);
        Frame frame;
        EXPECT_TRUE(generator.popFrame(frame));
        return frame;
    }

    SpectrumFrameGenerator<Frame> generator;
};
} // namespace

TEST_F(SpectrumFrameGeneratorTest, OrderElevenGivesFramesOfTwiceTheFftLength)
{
    EXPECT_EQ(generator.getFftLength(), fftLength);
    EXPECT_EQ(generator.getNumFramesReady(), 0);

    // Contents that a failed pop must leave as they were.
    Frame destination{1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(generator.popFrame(destination));
    EXPECT_EQ(destination, (Frame{1.0f, 2.0f, 3.0f}));

    generator.computeFrame(makeSine(100.0), displayFloor);
    EXPECT_EQ(generator.getNumFramesReady(), 1);
    ASSERT_TRUE(generator.popFrame(destination));
    EXPECT_EQ(destination.size(), static_cast<size_t>(2 * fftLength));
}

TEST_F(SpectrumFrameGeneratorTest, SilenceSitsOnTheFloor)
{
    Buffer silence(1, fftLength);
    silence.clear();
    const auto frame = frameOf(silence);
    for (int bin = 0; bin < numBins; ++bin)
        ASSERT_EQ(frame[static_cast<size_t>(bin)], displayFloor) << "bin " << bin;
}

TEST_F(SpectrumFrameGeneratorTest, BinCentredUnitSineShowsTheWindowsMainLobe)
{
    // Levels relative to the peak at distances 0 to 3 bins: about 0, -3.34, -14.1 and -35.8 dB, so
    // a unit sine reads 0 dB at its own bin.
    const double lobe[] = {1.0, a1 / (2.0 * a0), a2 / (2.0 * a0), a3 / (2.0 * a0)};

    for (const int k : {37, 100, 512, 900})
    {
        SCOPED_TRACE(k);
        const auto frame = frameOf(makeSine(k));
        for (int bin = 0; bin < numBins; ++bin)
        {
            const auto distance = std::abs(bin - k);
            const auto level = frame[static_cast<size_t>(bin)];
            // From four bins out the leakage is far below -48 dB, so those bins must read exactly
            // the floor.
            if (distance < 4)
                // The symmetric window differs from the periodic one by a few hundredths of a dB.
                EXPECT_NEAR(level, relativeDecibels(lobe[distance]), 0.06) << "bin " << bin;
            else
                EXPECT_EQ(level, displayFloor) << "bin " << bin;
        }
    }
}

TEST_F(SpectrumFrameGeneratorTest, OffCentreSineShowsTheWindowsScallopingAndSideLobes)
{
    constexpr double tone = 300.5;
    // Lowering the floor to -200 dB keeps side lobes near -92 dB from being clamped.
    const auto frame = frameOf(makeSine(tone), -200.0f);

    // A tone midway between two bins loses the same scalloping in both of its neighbours.
    EXPECT_NEAR(frame[300], -0.83, 0.05);
    EXPECT_NEAR(frame[301], -0.83, 0.05);

    auto highestSideLobe = -1000.0f;
    // Bins more than 4 from 300.5 are 296 and below and 305 and above; the loudest of them is the
    // highest side lobe.
    for (int bin = 0; bin < numBins; ++bin)
        if (std::abs(bin - tone) > 4.0)
            highestSideLobe = std::max(highestSideLobe, frame[static_cast<size_t>(bin)]);
    EXPECT_NEAR(highestSideLobe, -92.0, 1.0);
}

TEST_F(SpectrumFrameGeneratorTest, ReadsOnlyTheFirstFftLengthSamplesOfChannelZero)
{
    const auto reference = frameOf(makeSine(100.0));

    // Loud noise after the first FFT length and on channel 1.
    auto buffer = makeNoise(2, 2 * fftLength, 3);
    const auto sine = makeSine(100.0);
    // Only the first fftLength samples of channel 0 become the sine; the noise after them and on
    // channel 1 must leave the frame unchanged.
    buffer.copyFrom(0, 0, sine, 0, 0, fftLength);

    const auto frame = frameOf(buffer);
    for (int bin = 0; bin < numBins; ++bin)
        ASSERT_EQ(frame[static_cast<size_t>(bin)], reference[static_cast<size_t>(bin)])
            << "bin " << bin;
}

TEST_F(SpectrumFrameGeneratorTest, NothingCarriesOverFromTheFrameBefore)
{
    // The noisy frame is thrown away; an all-floor frame after it shows that nothing carries over.
    frameOf(makeNoise(1, fftLength, 5));

    Buffer silence(1, fftLength);
    silence.clear();
    const auto frame = frameOf(silence);
    for (int bin = 0; bin < numBins; ++bin)
        ASSERT_EQ(frame[static_cast<size_t>(bin)], displayFloor) << "bin " << bin;
}

TEST_F(SpectrumFrameGeneratorTest, MissingSamplesCountAsSilence)
{
    auto padded = makeNoise(1, fftLength, 9);
    // Samples 1000 to 2047 are zeroed, which is what a 1000-sample buffer must read as after
    // padding.
    padded.clear(0, 1000, fftLength - 1000);
    const auto reference = frameOf(padded);

    Buffer shortBuffer(1, 1000);
    shortBuffer.copyFrom(0, 0, padded, 0, 0, 1000);
    const auto frame = frameOf(shortBuffer);
    for (int bin = 0; bin < numBins; ++bin)
        ASSERT_EQ(frame[static_cast<size_t>(bin)], reference[static_cast<size_t>(bin)])
            << "bin " << bin;

    // A buffer with no channels still yields a frame, all at the floor.
    const auto noChannel = frameOf(Buffer(0, fftLength));
    for (int bin = 0; bin < numBins; ++bin)
        ASSERT_EQ(noChannel[static_cast<size_t>(bin)], displayFloor) << "bin " << bin;
}

TEST_F(SpectrumFrameGeneratorTest, DropsFramesWhenTwentyNineAreWaiting)
{
    Buffer silence(1, fftLength);
    silence.clear();
    // This fills the queue to its usable depth; the sine frame after it must be dropped rather
    // than displace one, so every frame popped shows the floor at bin 100.
    for (int i = 0; i < blockFifoUsableDepth; ++i)
        generator.computeFrame(silence, displayFloor);
    generator.computeFrame(makeSine(100.0), displayFloor);
    EXPECT_EQ(generator.getNumFramesReady(), blockFifoUsableDepth);

    Frame frame;
    while (generator.popFrame(frame))
        ASSERT_EQ(frame[100], displayFloor);
}
