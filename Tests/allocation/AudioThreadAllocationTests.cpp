#include "AllocationCounter.h"

#include "BlockFifo.h"
#include "ChannelSampleCollector.h"
#include "PluginProcessor.h"
#include "SpectrumFrameGenerator.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

// Found by argument-dependent lookup, so it lives beside AllocationCounts.
static std::ostream& operator<<(std::ostream& stream, const AllocationCounts& counts)
{
    return stream << counts.news << " new, " << counts.deletes << " delete, " << counts.mallocs
                  << " malloc/calloc/realloc, " << counts.frees << " free";
}

namespace
{
using Buffer = juce::AudioBuffer<float>;

Buffer makeNoise(int numChannels, int numSamples)
{
    juce::Random random(42);
    Buffer buffer(numChannels, numSamples);
    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(channel, i, random.nextFloat() - 0.5f);
    return buffer;
}
} // namespace

// Without this, a zero below could mean the counter is blind rather than the code clean.
TEST(AllocationCounter, SeesNewAndTheCAllocatorInTestAndLibraryCode)
{
    ScopedAllocationCounter vectorScope;
    std::vector<float> vector(16);
    const auto vectorCounts = vectorScope.stop();
    EXPECT_EQ(vectorCounts.news, 1);

    ScopedAllocationCounter heapBlockScope;
    {
        juce::HeapBlock<float> block(64);
        block.realloc(128);
    }
    const auto heapBlockCounts = heapBlockScope.stop();
    EXPECT_EQ(heapBlockCounts.mallocs, 2);
    EXPECT_EQ(heapBlockCounts.frees, 1);

    // MemoryBlock's constructor lives in juce_core, inside the plugin's static library.
    ScopedAllocationCounter libraryScope;
    {
        juce::MemoryBlock block(64, false);
    }
    const auto libraryCounts = libraryScope.stop();
    EXPECT_EQ(libraryCounts.mallocs, 1);
    EXPECT_EQ(libraryCounts.frees, 1);
}

// At any prepared block size and any call size, collecting (and so pushing, also into a full
// queue) allocates and frees nothing.
TEST(AudioThreadAllocations, CollectingTouchesNoHeapOncePrepared)
{
    const struct
    {
        int blockSize;
        int callSize;
    } cases[] = {{1, 7}, {64, 64}, {512, 100}, {512, 4097}, {4096, 512}};

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.blockSize);
        ChannelSampleCollector<Buffer> collector(1);
        collector.prepareForBlockSize(testCase.blockSize);
        const auto stereo = makeNoise(2, testCase.callSize);
        const auto mono = makeNoise(1, testCase.callSize);
        Buffer drained(1, testCase.blockSize);

        AllocationCounts counts;
        for (int round = 0; round < 20; ++round)
        {
            ScopedAllocationCounter scope;
            for (int call = 0; call < 50; ++call)
                collector.collect(stereo);
            collector.collect(mono);
            counts += scope.stop();

            // Drain on alternate rounds, so pushes meet both a full and a free queue.
            if (round % 2 == 1)
                while (collector.pullBlock(drained))
                {
                }
        }
        EXPECT_EQ(counts, AllocationCounts{}) << counts;
    }
}

// Slots keep their storage: once sized, traffic of items of that size reuses it on both sides.
TEST(AudioThreadAllocations, PreparedFifoSlotsAreReused)
{
    BlockFifo<Buffer> bufferFifo;
    bufferFifo.prepareBlocks(1, 256);
    const auto block = makeNoise(1, 256);
    Buffer pulledBlock(1, 256);

    BlockFifo<std::vector<float>> frameFifo;
    frameFifo.resizeBlocks(4096);
    const std::vector<float> frame(4096, 0.5f);
    std::vector<float> pulledFrame(4096);

    ScopedAllocationCounter scope;
    for (int i = 0; i < 100; ++i)
    {
        bufferFifo.pushBlock(block);
        frameFifo.pushBlock(frame);
        if (i % 3 != 0)
        {
            bufferFifo.pullBlock(pulledBlock);
            frameFifo.pullBlock(pulledFrame);
        }
    }
    const auto counts = scope.stop();
    EXPECT_EQ(counts, AllocationCounts{}) << counts;
}

TEST(AudioThreadAllocations, FramesReuseWhatTheOrderAllocated)
{
    SpectrumFrameGenerator<std::vector<float>> generator;
    generator.setOrder(11);
    const auto analysis = makeNoise(1, generator.getFftLength());
    std::vector<float> frame(static_cast<size_t>(2 * generator.getFftLength()));

    ScopedAllocationCounter scope;
    for (int i = 0; i < 40; ++i)
    {
        generator.computeFrame(analysis, -48.0f);
        if (i % 2 == 0)
            generator.popFrame(frame);
    }
    const auto counts = scope.stop();
    EXPECT_EQ(counts, AllocationCounts{}) << counts;
}

// processBlock redesigns every filter, which allocates new coefficient objects by design. All of
// its heap traffic must be that redesign's: filtering and collecting add nothing.
TEST(AudioThreadAllocations, ProcessBlockAllocatesOnlyForTheFilterRedesign)
{
    constexpr int numBlocks = 50;

    for (const int blockSize : {32, 512, 2048})
    {
        SCOPED_TRACE(blockSize);
        _7VornAudioProcessor processor;
        prepareProcessor(processor, 48000.0, blockSize);

        auto full = makeNoise(2, blockSize);
        auto shorter = makeNoise(2, blockSize / 2 + 1);
        juce::MidiBuffer midi;
        processor.processBlock(full, midi); // settles anything done once

        AllocationCounts redesign;
        for (int i = 0; i < numBlocks; ++i)
        {
            ScopedAllocationCounter scope;
            processor.refreshFilters();
            redesign += scope.stop();
        }

        AllocationCounts processing;
        for (int i = 0; i < numBlocks; ++i)
        {
            auto& buffer = i % 5 == 4 ? shorter : full;
            ScopedAllocationCounter scope;
            processor.processBlock(buffer, midi);
            processing += scope.stop();
        }

        // Far moves at every block start filters from rest, which must not allocate either. (The
        // slopes stay put: a steeper one designs more sections, and so allocates more.)
        AllocationCounts farMoves;
        for (int i = 0; i < numBlocks; ++i)
        {
            setParameter(processor, ParameterIds::lowCutFreq, i % 2 == 0 ? 20000.0f : 20.0f);
            setParameter(processor, ParameterIds::peakFreq, i % 2 == 0 ? 20.0f : 20000.0f);
            ScopedAllocationCounter scope;
            processor.processBlock(full, midi);
            farMoves += scope.stop();
        }

        std::cout << "block size " << blockSize << ", " << numBlocks << " blocks: processBlock "
                  << processing << ", with far moves " << farMoves << "; refreshFilters alone "
                  << redesign << '\n';
        EXPECT_EQ(processing, redesign);
        EXPECT_EQ(farMoves, redesign);
        EXPECT_GT(processor.rightChannelCollector.countReadyBlocks(), 0);
    }
}
