#include "ChannelSampleCollector.h"
#include "PluginProcessor.h"
#include "support/FifoDepth.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Buffer = juce::AudioBuffer<float>;
using Collector = ChannelSampleCollector<Buffer>;

// Feeds consecutive sample numbers 1, 2, 3... on channel 1 of stereo buffers, with a constant on
// channel 0 that must never show up in a block.
class RampFeeder
{
public:
    void feed(Collector& collector, int numSamples)
    {
        Buffer buffer(2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample(0, i, -1.0f);
            buffer.setSample(1, i, static_cast<float>(++lastSample));
        }
        collector.collect(buffer);
    }

private:
    int lastSample = 0;
};

// Checks that the block is one channel of blockSize consecutive sample numbers from firstSample.
void expectRamp(const Buffer& block, int blockSize, int firstSample)
{
    ASSERT_EQ(block.getNumChannels(), 1);
    ASSERT_EQ(block.getNumSamples(), blockSize);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(block.getSample(0, i), static_cast<float>(firstSample + i)) << "sample " << i;
}

struct BoundaryCase
{
    const char* name;
    int blockSize;
    std::vector<int> callSizes;
    std::vector<int> readyAfterEachCall;
};

const BoundaryCase boundaryCases[] = {
    {"one full block waits for the next sample", 4, {4, 1}, {0, 1}},
    {"ten samples complete two blocks", 4, {10}, {2}},
    {"boundaries ignore call sizes", 4, {3, 3, 3}, {0, 1, 2}},
    {"the 513th sample queues the first block",
     512,
     {100, 100, 100, 100, 100, 100},
     {0, 0, 0, 0, 0, 1}},
    {"block size 1", 1, {1, 3}, {0, 3}},
};
} // namespace

TEST(ChannelSampleCollector, QueuesABlockWhenTheSampleAfterItsLastArrives)
{
    for (const auto& testCase : boundaryCases)
    {
        SCOPED_TRACE(testCase.name);
        Collector collector(1);
        collector.prepareForBlockSize(testCase.blockSize);
        RampFeeder feeder;

        for (size_t call = 0; call < testCase.callSizes.size(); ++call)
        {
            feeder.feed(collector, testCase.callSizes[call]);
            EXPECT_EQ(collector.countReadyBlocks(), testCase.readyAfterEachCall[call])
                << "after call " << call;
        }

        Buffer block;
        for (int index = 0; collector.pullBlock(block); ++index)
            expectRamp(block, testCase.blockSize, 1 + index * testCase.blockSize);
    }
}

TEST(ChannelSampleCollector, ReadsOnlyItsChannelAndLeavesTheBufferUnchanged)
{
    Collector collector(1);
    collector.prepareForBlockSize(4);

    Buffer buffer(3, 9);
    for (int i = 0; i < 9; ++i)
    {
        buffer.setSample(0, i, -1.0f);
        buffer.setSample(1, i, static_cast<float>(i + 1));
        buffer.setSample(2, i, 7.0f);
    }
    const Buffer original(buffer);

    collector.collect(buffer);

    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(buffer.getSample(channel, i), original.getSample(channel, i));

    Buffer block;
    ASSERT_TRUE(collector.pullBlock(block));
    expectRamp(block, 4, 1);
    ASSERT_TRUE(collector.pullBlock(block));
    expectRamp(block, 4, 5);
    EXPECT_FALSE(collector.pullBlock(block));
}

TEST(ChannelSampleCollector, CollectsNothingFromABufferWithoutItsChannel)
{
    Collector collector(1);
    collector.prepareForBlockSize(4);

    Buffer mono(1, 64);
    mono.clear();
    mono.setSample(0, 3, 0.25f);
    collector.collect(mono);
    EXPECT_EQ(collector.countReadyBlocks(), 0);
    EXPECT_EQ(mono.getSample(0, 3), 0.25f);

    // Stereo audio after mono starts from a fresh block.
    RampFeeder feeder;
    feeder.feed(collector, 5);
    Buffer block;
    ASSERT_TRUE(collector.pullBlock(block));
    expectRamp(block, 4, 1);
}

TEST(ChannelSampleCollector, KeepsTheOldestTwentyNineBlocksWhenNothingDrains)
{
    Collector collector(1);
    collector.prepareForBlockSize(4);
    RampFeeder feeder;

    feeder.feed(collector, 40 * 4 + 1); // completes and pushes blocks 1 to 40
    EXPECT_EQ(collector.countReadyBlocks(), blockFifoUsableDepth);

    Buffer block;
    for (int index = 0; index < blockFifoUsableDepth; ++index)
    {
        ASSERT_TRUE(collector.pullBlock(block));
        expectRamp(block, 4, 1 + index * 4);
    }
    EXPECT_FALSE(collector.pullBlock(block));

    // The blocks that found the queue full, up to block 40, are gone; the next one queued is
    // block 41, samples 161 to 164.
    feeder.feed(collector, 4);
    ASSERT_EQ(collector.countReadyBlocks(), 1);
    ASSERT_TRUE(collector.pullBlock(block));
    expectRamp(block, 4, 161);
}

TEST(ChannelSampleCollector, PreparingAgainDiscardsThePartialBlockAndResizesQueuedOnes)
{
    Collector collector(1);
    collector.prepareForBlockSize(4);
    RampFeeder before;
    before.feed(collector, 10); // two blocks queued, two samples pending

    collector.prepareForBlockSize(8);
    EXPECT_EQ(collector.countReadyBlocks(), 2);

    RampFeeder after;
    after.feed(collector, 9);

    Buffer block;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE(collector.pullBlock(block));
        ASSERT_EQ(block.getNumChannels(), 1);
        ASSERT_EQ(block.getNumSamples(), 8);
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ(block.getSample(0, s), 0.0f);
    }

    ASSERT_TRUE(collector.pullBlock(block));
    expectRamp(block, 8, 1);
    EXPECT_FALSE(collector.pullBlock(block));
}

// The processor hands the collector its filtered right channel at the end of every block.
TEST(ChannelSampleCollector, ProcessorQueuesItsFilteredRightChannel)
{
    constexpr int blockSize = 64;
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, blockSize);

    juce::MidiBuffer midi;
    juce::Random random(7);
    std::vector<Buffer> processed;
    bool filterChangedTheAudio = false;
    for (int call = 0; call < 3; ++call)
    {
        Buffer buffer(2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample(0, i, 0.0f);
            buffer.setSample(1, i, random.nextFloat() - 0.5f);
        }
        const Buffer input(buffer);
        processor.processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            filterChangedTheAudio |= buffer.getSample(1, i) != input.getSample(1, i);
        processed.push_back(buffer);
    }
    // Otherwise the comparison below could not tell filtered audio from the input.
    ASSERT_TRUE(filterChangedTheAudio);

    // The third block is complete but waits for the next sample.
    ASSERT_EQ(processor.rightChannelCollector.countReadyBlocks(), 2);
    Buffer block;
    for (int call = 0; call < 2; ++call)
    {
        ASSERT_TRUE(processor.rightChannelCollector.pullBlock(block));
        ASSERT_EQ(block.getNumSamples(), blockSize);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ(block.getSample(0, i), processed[static_cast<size_t>(call)].getSample(1, i))
                << "call " << call << ", sample " << i;
    }

    // A mono block has no right channel to collect, and must not disturb the queue.
    Buffer mono(1, blockSize);
    mono.clear();
    processor.processBlock(mono, midi);
    EXPECT_EQ(processor.rightChannelCollector.countReadyBlocks(), 0);
}
