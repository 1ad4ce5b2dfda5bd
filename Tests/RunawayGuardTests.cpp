#include "RunawayGuard.h"
#include "support/ChainHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Samples = std::vector<float>;

Samples noise(int length, int seed)
{
    juce::Random random(seed);
    Samples samples(static_cast<size_t>(length));
    for (auto& x : samples)
        x = random.nextFloat() - 0.5f;
    return samples;
}

// A bell and both cuts at ordinary settings.
void configure(ChannelChain& chain, double sampleRate)
{
    FilterSettings settings;
    settings.lowCutFrequency = 80.0f;
    settings.lowCutSlope = CutSlope::slope24dB;
    settings.peakFrequency = 1000.0f;
    settings.peakGainDecibels = 9.0f;
    settings.peakQ = 2.0f;
    settings.highCutFrequency = 9000.0f;
    settings.highCutSlope = CutSlope::slope36dB;
    loadChain(chain, settings, sampleRate);
}

ChannelChain preparedChain(int blockSize)
{
    ChannelChain chain;
    chain.prepare({48000.0, static_cast<juce::uint32>(blockSize), 1});
    configure(chain, 48000.0);
    return chain;
}

void filterUnguarded(ChannelChain& chain, Samples& samples)
{
    filterInPlace(chain, samples.data(), samples.size());
}

// Drives the chain's history up without the guard: a section with a pole at 1.05 multiplies it
// by 1.05 per sample, to about 1e7 after 400 samples. Then the chain gets its ordinary sections
// back.
void buildRunawayHistory(ChannelChain& chain, int samples = 400)
{
    replaceCoefficients(
        chain.get<FilterStage::peakStage>().coefficients,
        new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, -1.05f, 0.0f));
    Samples ones(static_cast<size_t>(samples), 1.0f);
    filterUnguarded(chain, ones);
    configure(chain, 48000.0);
}
} // namespace

TEST(RunawayGuard, ScanFlagsWhatIsNotFiniteOrPastTheBound)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float sample;
        bool runaway;
    } cases[] = {
        {0.0f, false},
        {-1.0f, false},
        {RunawayGuard::runawayBound, false},
        {-RunawayGuard::runawayBound, false},
        {std::nextafter(RunawayGuard::runawayBound, inf), true},
        {-2.0e4f, true},
        {std::numeric_limits<float>::max(), true},
        {inf, true},
        {-inf, true},
        {std::numeric_limits<float>::quiet_NaN(), true},
        {std::numeric_limits<float>::denorm_min(), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sample);
        // Anywhere in the block, including its last sample.
        for (const int position : {0, 5, 16})
        {
            Samples block(17, 0.25f);
            block[static_cast<size_t>(position)] = c.sample;
            EXPECT_EQ(RunawayGuard::holdsRunaway(block.data(), 17), c.runaway) << position;
        }
    }
    EXPECT_FALSE(RunawayGuard::holdsRunaway(nullptr, 0));

    // Against a lower limit, the one that follows the input.
    Samples block(17, 0.25f);
    block[9] = 2.0f;
    EXPECT_FALSE(RunawayGuard::holdsRunaway(block.data(), 17, 2.0f));
    block[9] = -std::nextafter(2.0f, inf);
    EXPECT_TRUE(RunawayGuard::holdsRunaway(block.data(), 17, 2.0f));
}

// The envelope the runaway test follows: it takes each block's input peak at once and falls by
// 6 dB a second, never below its floor nor above the level where the fixed bound takes over.
TEST(RunawayGuard, InputEnvelopeRisesAtOnceAndFallsSixDecibelsASecond)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    const auto silence = [](double seconds)
    { return Samples(static_cast<size_t>(seconds * rate)); };
    const auto impulse = [](float height)
    {
        Samples samples(blockSize);
        samples[7] = height;
        return samples;
    };
    const auto fallen = [](double from, double seconds)
    { return from * std::pow(10.0, -6.0 * seconds / 20.0); };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    const struct
    {
        const char* name;
        std::vector<Samples> blocks;
        double expected;
    } cases[] = {
        {"fresh", {}, RunawayGuard::envelopeFloor},
        {"one peak", {impulse(-0.8f)}, 0.8},
        {"a louder peak later", {impulse(0.3f), silence(0.5), impulse(0.6f)}, 0.6},
        {"a second of silence", {impulse(0.8f), silence(1.0)}, fallen(0.8, 1.0)},
        {"four seconds of silence", {impulse(0.8f), silence(4.0)}, fallen(0.8, 4.0)},
        {"a quieter peak after a second",
         {impulse(0.8f), silence(1.0), impulse(0.2f)},
         fallen(0.8, 1.0 + blockSize / rate)},
        {"a minute of silence", {impulse(0.8f), silence(60.0)}, RunawayGuard::envelopeFloor},
        {"not finite",
         {impulse(0.8f), impulse(nan), impulse(inf), impulse(-inf)},
         fallen(0.8, 3.0 * blockSize / rate)},
        {"far beyond the fixed bound",
         {impulse(1.0e6f)},
         RunawayGuard::runawayBound / RunawayGuard::growthLimit},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChannelChain chain;
        chain.prepare({rate, blockSize, 1});
        RunawayGuard guard;
        guard.prepare(rate, blockSize);
        for (auto samples : c.blocks)
            guard.process(chain, samples.data(), static_cast<int>(samples.size()));
        EXPECT_NEAR(guard.getInputEnvelope(), c.expected, c.expected * 1.0e-4);
    }
}

// Growth well below the fixed bound but far above the input is a runaway too: the block is
// filtered again from rest, as a fresh chain gives it.
TEST(RunawayGuard, GrowthFarAboveTheInputIsFilteredAgainFromRest)
{
    auto chain = preparedChain(256);
    buildRunawayHistory(chain, 60); // about 350: past 63 times the input's 0.5, short of 1e4
    RunawayGuard guard;
    guard.prepare(48000.0, 256);

    auto samples = noise(256, 2);
    auto expected = samples;
    auto unguarded = preparedChain(256);
    buildRunawayHistory(unguarded, 60);
    auto alone = samples;
    filterUnguarded(unguarded, alone);
    const auto loudest = std::abs(*std::max_element(
        alone.begin(), alone.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
    ASSERT_GT(loudest, RunawayGuard::growthLimit * 0.5f);
    ASSERT_LT(loudest, RunawayGuard::runawayBound);

    guard.process(chain, samples.data(), 256);
    auto fresh = preparedChain(256);
    filterUnguarded(fresh, expected);
    EXPECT_EQ(samples, expected);
}

// A clean block, at the prepared size or longer, comes out exactly as the chain alone gives it.
TEST(RunawayGuard, CleanBlocksAreTheChainsOwnOutput)
{
    for (const int length : {1, 100, 256, 257, 1000})
    {
        SCOPED_TRACE(length);
        auto guarded = preparedChain(256);
        auto alone = preparedChain(256);
        RunawayGuard guard;
        guard.prepare(48000.0, 256);

        for (int block = 0; block < 3; ++block)
        {
            auto samples = noise(length, block);
            auto expected = samples;
            guard.process(guarded, samples.data(), length);
            filterUnguarded(alone, expected);
            ASSERT_EQ(samples, expected);
        }
    }
}

// History that runs away is cleared, and the block is filtered again from rest: what a fresh
// chain gives for it. The next block carries on from there.
TEST(RunawayGuard, RunawayHistoryIsClearedAndTheBlockFilteredAgain)
{
    for (const int length : {64, 256, 600})
    {
        SCOPED_TRACE(length);
        auto chain = preparedChain(256);
        buildRunawayHistory(chain);
        RunawayGuard guard;
        guard.prepare(48000.0, 256);

        auto fresh = preparedChain(256);
        for (int block = 0; block < 2; ++block)
        {
            auto samples = noise(length, 10 + block);
            auto expected = samples;
            guard.process(chain, samples.data(), length);
            filterUnguarded(fresh, expected);
            ASSERT_EQ(samples, expected);
        }
    }
}

// Input that is itself not finite cannot be filtered into anything sound: the piece that holds it
// is silenced, and nothing of it is left in the history for the next block.
TEST(RunawayGuard, NonFiniteInputIsSilencedAndForgotten)
{
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::max()})
    {
        SCOPED_TRACE(bad);
        auto chain = preparedChain(128);
        RunawayGuard guard;
        guard.prepare(48000.0, 128);

        // 300 samples in pieces of 128: only the piece holding the bad sample goes silent.
        auto samples = noise(300, 1);
        auto expected = samples;
        samples[200] = bad;
        guard.process(chain, samples.data(), 300);

        // The first piece as the chain gives it; the last from rest, as a fresh chain gives it.
        Samples first(expected.begin(), expected.begin() + 128);
        Samples last(expected.begin() + 256, expected.end());
        auto reference = preparedChain(128);
        filterUnguarded(reference, first);
        auto restarted = preparedChain(128);
        filterUnguarded(restarted, last);

        EXPECT_EQ(Samples(samples.begin(), samples.begin() + 128), first);
        EXPECT_EQ(Samples(samples.begin() + 128, samples.begin() + 256), Samples(128, 0.0f));
        EXPECT_EQ(Samples(samples.begin() + 256, samples.end()), last);
    }
}

// Before any preparation there is nowhere to keep a block's input: a runaway block is silenced.
TEST(RunawayGuard, UnpreparedGuardSilencesARunawayBlock)
{
    auto chain = preparedChain(64);
    buildRunawayHistory(chain);
    RunawayGuard guard;

    auto samples = noise(64, 3);
    guard.process(chain, samples.data(), 64);
    EXPECT_EQ(samples, Samples(64, 0.0f));

    auto next = noise(64, 4);
    auto expected = next;
    guard.process(chain, next.data(), 64);
    auto fresh = preparedChain(64);
    filterUnguarded(fresh, expected);
    EXPECT_EQ(next, expected);
}
