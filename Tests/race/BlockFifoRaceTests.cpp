#include "BlockFifo.h"
#include "ChannelSampleCollector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using Buffer = juce::AudioBuffer<float>;

// Index of the first sample that differs from value, or -1 when all match.
int firstMismatch(const Buffer& block, float value)
{
    for (int i = 0; i < block.getNumSamples(); ++i)
        if (block.getSample(0, i) != value)
            return i;
    return -1;
}
} // namespace

// The audio thread pushes while the message thread pulls: every pulled block must be one whole
// pushed block, never a mix of two or a half-written slot.
TEST(BlockFifoRace, EveryPulledBlockIsWholeAndInOrder)
{
    constexpr int blockSize = 512;
    constexpr int numBlocks = 5000;

    BlockFifo<Buffer> fifo;
    fifo.prepareBlocks(1, blockSize);

    std::thread producer(
        [&fifo]
        {
            Buffer block(1, blockSize);
            for (int sequence = 1; sequence <= numBlocks; ++sequence)
            {
                juce::FloatVectorOperations::fill(block.getWritePointer(0),
                                                  static_cast<float>(sequence), blockSize);
                // The test wants every block through, so it retries where the collector drops.
                while (!fifo.pushBlock(block))
                    std::this_thread::yield();
            }
        });

    Buffer pulled;
    int expected = 1;
    int mixedBlocks = 0;
    while (expected <= numBlocks)
    {
        if (!fifo.pullBlock(pulled))
        {
            std::this_thread::yield();
            continue;
        }
        if (pulled.getNumSamples() != blockSize ||
            firstMismatch(pulled, static_cast<float>(expected)) >= 0)
            ++mixedBlocks;
        ++expected;
    }
    producer.join();

    EXPECT_EQ(mixedBlocks, 0);
    EXPECT_EQ(fifo.getNumReadyBlocks(), 0);
}

// The same through the collector: blocks cut on the audio thread arrive as runs of consecutive
// samples, whichever blocks the full queue dropped.
TEST(BlockFifoRace, CollectedBlocksHoldConsecutiveSamples)
{
    constexpr int blockSize = 256;
    constexpr int callSize = 100;
    constexpr int numCalls = 3000;

    ChannelSampleCollector<Buffer> collector(1);
    collector.prepareForBlockSize(blockSize);
    std::atomic<bool> producerDone{false};

    std::thread producer(
        [&]
        {
            Buffer buffer(2, callSize);
            int sampleNumber = 0;
            for (int call = 0; call < numCalls; ++call)
            {
                for (int i = 0; i < callSize; ++i)
                {
                    buffer.setSample(0, i, -1.0f);
                    buffer.setSample(1, i, static_cast<float>(++sampleNumber));
                }
                collector.collect(buffer);
                if (call % 16 == 0)
                    std::this_thread::yield();
            }
            producerDone = true;
        });

    Buffer block;
    int badBlocks = 0;
    int blocksPulled = 0;
    float lastStart = 0.0f;
    while (!producerDone || collector.countReadyBlocks() > 0)
    {
        if (!collector.pullBlock(block))
        {
            std::this_thread::yield();
            continue;
        }
        ++blocksPulled;
        const auto start = block.getSample(0, 0);
        // Block n starts at sample n * blockSize + 1.
        const auto startsOnABoundary =
            std::fmod(start - 1.0f, static_cast<float>(blockSize)) == 0.0f && start > lastStart;
        bool consecutive = block.getNumSamples() == blockSize;
        for (int i = 1; consecutive && i < blockSize; ++i)
            consecutive = block.getSample(0, i) == start + static_cast<float>(i);
        if (!startsOnABoundary || !consecutive)
            ++badBlocks;
        lastStart = start;
    }
    producer.join();

    EXPECT_GT(blocksPulled, 0);
    EXPECT_EQ(badBlocks, 0);
}
