#include "RunawayGuard.h"
#include "support/ChainHelpers.h"

#include <gtest/gtest.h>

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

// Drives the chain's history far past the bound without the guard: a section with a pole at
// 1.05 multiplies it by 1.05 per sample. Then the chain gets its ordinary sections back.
void buildRunawayHistory(ChannelChain& chain)
{
    replaceCoefficients(
        chain.get<FilterStage::peakStage>().coefficients,
        new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, -1.05f, 0.0f));
    Samples ones(400, 1.0f);
    filterUnguarded(chain, ones);
    ASSERT_GT(std::abs(ones.back()), 1.0e7f);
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
        guard.prepare(256);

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
        guard.prepare(256);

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
        guard.prepare(128);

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
