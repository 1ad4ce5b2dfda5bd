#pragma once

#include "BlockFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

// Cuts one channel of the processed audio into blocks of the prepared size, on the audio thread,
// and queues each full block as a one-channel buffer for the display to pull on the message
// thread.
template <typename BlockType>
class ChannelSampleCollector
{
public:
    explicit ChannelSampleCollector(int channelToCollect) noexcept : channelIndex(channelToCollect)
    {
    }

    // Must overlap neither collect nor a pull. A partly filled block is discarded; blocks still
    // queued come out as silence of the new size.
    void prepareForBlockSize(int blockSize)
    {
        jassert(blockSize > 0);

        ready.set(false);
        const auto numSamples = juce::jmax(0, blockSize);
        currentBlock.setSize(1, numSamples, false, true, true);
        blockFifo.prepareBlocks(1, numSamples);
        writeIndex = 0;
        ready.set(true);
    }

    // Audio thread. Never writes to the buffer, allocates nothing and never waits.
    void collect(const BlockType& buffer)
    {
        jassert(ready.get());

        // A mono layout has no such channel: there is nothing to collect.
        if (buffer.getNumChannels() <= channelIndex)
            return;

        const auto* samples = buffer.getReadPointer(channelIndex);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            appendSample(samples[i]);
    }

    // Audio thread. A full block is queued only when the sample after its last one arrives.
    void appendSample(float sample)
    {
        if (writeIndex == currentBlock.getNumSamples())
        {
            // Not prepared yet: there is no block to store into.
            if (writeIndex == 0)
                return;

            // A full queue drops the block; collection goes on regardless.
            blockFifo.pushBlock(currentBlock);
            writeIndex = 0;
        }

        currentBlock.setSample(0, writeIndex, sample);
        ++writeIndex;
    }

    int countReadyBlocks() const noexcept { return blockFifo.getNumReadyBlocks(); }

    bool pullBlock(BlockType& destination) { return blockFifo.pullBlock(destination); }

private:
    const int channelIndex;
    int writeIndex = 0;
    BlockFifo<BlockType> blockFifo;
    BlockType currentBlock;
    juce::Atomic<bool> ready{false};

    JUCE_DECLARE_NON_COPYABLE(ChannelSampleCollector)
};
