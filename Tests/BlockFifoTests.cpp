/*
 * Tests BlockFifo as a bounded queue. A push into a full queue fails and drops the new item. Items
 * come out in push order, checked over many wrap-arounds against a deque that models the queue. A
 * failed pull leaves its destination untouched, and a push stores a copy of the item. Re-preparing
 * or resizing keeps the count of queued items but turns each one into zeros of the new size.
 */
#include "BlockFifo.h"
#include "support/FifoDepth.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace
{
using Frame = std::vector<float>;
using Buffer = juce::AudioBuffer<float>;

// Every channel holds one value, so a later check can tell this item apart from silence or from a
// destination that was never written.
Buffer makeFilledBuffer(int numChannels, int numSamples, float value)
{
    Buffer buffer(numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(channel), value, numSamples);
    return buffer;
}

// Exact comparison is enough here, because the only values checked were written whole by fill or
// by zeroing.
bool allSamplesEqual(const Buffer& buffer, float value)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample(channel, i) != value)
                return false;
    return true;
}
} // namespace

TEST(BlockFifo, HoldsTwentyNineItemsAndDropsTheNewest)
{
    BlockFifo<Frame> fifo;
    for (int i = 0; i < blockFifoUsableDepth; ++i)
        EXPECT_TRUE(fifo.pushBlock(Frame{static_cast<float>(i)})) << "push " << i;

    // One push past the usable depth is refused and leaves the count at the depth.
    EXPECT_FALSE(fifo.pushBlock(Frame{99.0f}));
    EXPECT_EQ(fifo.getNumReadyBlocks(), blockFifoUsableDepth);

    Frame pulled;
    ASSERT_TRUE(fifo.pullBlock(pulled));
    EXPECT_EQ(pulled, Frame{0.0f});
    // A single pull frees one slot, so the next push is accepted again.
    EXPECT_TRUE(fifo.pushBlock(Frame{static_cast<float>(blockFifoUsableDepth)}));

    // The dropped item never appears; the rest come out in push order.
    for (int i = 1; i <= blockFifoUsableDepth; ++i)
    {
        ASSERT_TRUE(fifo.pullBlock(pulled));
        EXPECT_EQ(pulled, Frame{static_cast<float>(i)});
    }
    EXPECT_EQ(fifo.getNumReadyBlocks(), 0);
}

TEST(BlockFifo, KeepsOrderAndCountAcrossManyWrapArounds)
{
    BlockFifo<Frame> fifo;
    std::deque<float> expected; // the items a correct queue would hold
    // The fixed seed makes every run take the same sequence of pushes and pulls.
    juce::Random random(1234);
    float next = 0.0f;
    Frame pulled;

    for (int step = 0; step < 2000; ++step)
    {
        // Bias towards pushing early and pulling late so the queue runs both full and empty.
        const auto pushChance = step < 1000 ? 0.6f : 0.4f;
        if (random.nextFloat() < pushChance)
        {
            const auto accepted = fifo.pushBlock(Frame{next});
            EXPECT_EQ(accepted, expected.size() < static_cast<size_t>(blockFifoUsableDepth));
            if (accepted)
                expected.push_back(next);
            next += 1.0f;
        }
        else
        {
            const auto pulledOne = fifo.pullBlock(pulled);
            // ASSERT rather than EXPECT, since a mismatch here would leave the model out of step
            // for every later step.
            ASSERT_EQ(pulledOne, !expected.empty());
            if (pulledOne)
            {
                EXPECT_EQ(pulled, Frame{expected.front()});
                expected.pop_front();
            }
        }
        ASSERT_EQ(fifo.getNumReadyBlocks(), static_cast<int>(expected.size()));
    }
}

TEST(BlockFifo, PullFromEmptyLeavesTheDestinationAsItWas)
{
    BlockFifo<Buffer> fifo;
    auto destination = makeFilledBuffer(2, 7, 0.5f);

    EXPECT_FALSE(fifo.pullBlock(destination));
    EXPECT_EQ(destination.getNumChannels(), 2);
    EXPECT_EQ(destination.getNumSamples(), 7);
    EXPECT_TRUE(allSamplesEqual(destination, 0.5f));
}

TEST(BlockFifo, QueuesCopiesNotReferences)
{
    BlockFifo<Buffer> fifo;
    fifo.prepareBlocks(1, 8);
    auto item = makeFilledBuffer(1, 8, 1.0f);
    ASSERT_TRUE(fifo.pushBlock(item));
    // The source is cleared and reshaped after the push, so a pull that still returns a 1-by-8
    // buffer of 1.0 shows the queue kept its own copy.
    item.clear();
    item.setSize(3, 2);

    Buffer pulled;
    ASSERT_TRUE(fifo.pullBlock(pulled));
    EXPECT_EQ(pulled.getNumChannels(), 1);
    EXPECT_EQ(pulled.getNumSamples(), 8);
    EXPECT_TRUE(allSamplesEqual(pulled, 1.0f));
}

TEST(BlockFifo, PreparationTurnsQueuedBuffersIntoSilenceOfTheNewSize)
{
    BlockFifo<Buffer> fifo;
    fifo.prepareBlocks(1, 8);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(fifo.pushBlock(makeFilledBuffer(1, 8, 1.0f + static_cast<float>(i))));

    // The three queued buffers keep their count but come out as 16 zero samples. The push made
    // after re-preparing keeps its values.
    fifo.prepareBlocks(1, 16);
    EXPECT_EQ(fifo.getNumReadyBlocks(), 3);

    ASSERT_TRUE(fifo.pushBlock(makeFilledBuffer(1, 16, 7.0f)));
    for (int i = 0; i < 3; ++i)
    {
        Buffer pulled;
        ASSERT_TRUE(fifo.pullBlock(pulled));
        EXPECT_EQ(pulled.getNumChannels(), 1);
        EXPECT_EQ(pulled.getNumSamples(), 16);
        EXPECT_TRUE(allSamplesEqual(pulled, 0.0f)) << "queued item " << i;
    }

    Buffer pulled;
    ASSERT_TRUE(fifo.pullBlock(pulled));
    EXPECT_TRUE(allSamplesEqual(pulled, 7.0f));
}

TEST(BlockFifo, ResizingTurnsQueuedFramesIntoZeros)
{
    BlockFifo<Frame> fifo;
    fifo.resizeBlocks(4);
    ASSERT_TRUE(fifo.pushBlock(Frame{1.0f, 2.0f, 3.0f, 4.0f}));

    fifo.resizeBlocks(6);
    EXPECT_EQ(fifo.getNumReadyBlocks(), 1);

    // The destination starts with one element, so the check proves the pull sets both its size and
    // its contents.
    Frame pulled{9.0f};
    ASSERT_TRUE(fifo.pullBlock(pulled));
    EXPECT_EQ(pulled, Frame(6, 0.0f));
}
