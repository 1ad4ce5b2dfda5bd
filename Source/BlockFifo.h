#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>

// Single-producer, single-consumer queue of whole items. Items are copied into and out of slots
// that keep their storage, so once the slots are sized, traffic allocates nothing, and no pointer
// into the queue ever leaves it.
template <typename T>
class BlockFifo
{
public:
    static constexpr int capacity = 30;

    BlockFifo() = default;

    // Producer side. Returns false, copying nothing, when the queue is full: the newest item is
    // the one lost, never a queued one.
    bool pushBlock(const T& item)
    {
        const auto scope = indexFifo.write(1);
        if (scope.blockSize1 <= 0)
            return false;

        // The scope commits on leaving, after the copy, so the consumer never sees half a slot.
        blocks[static_cast<size_t>(scope.startIndex1)] = item;
        return true;
    }

    // Consumer side. Leaves the destination untouched and returns false when nothing is queued.
    bool pullBlock(T& destination)
    {
        const auto scope = indexFifo.read(1);
        if (scope.blockSize1 <= 0)
            return false;

        // The slot is released only once it has been copied out.
        destination = blocks[static_cast<size_t>(scope.startIndex1)];
        return true;
    }

    int getNumReadyBlocks() const noexcept { return indexFifo.getNumReady(); }

    // Gives every slot the dimensions of the buffers that will be pushed, so that a push only
    // copies samples. Queued items stay counted and come out as silence of the new size. Neither
    // side may push or pull meanwhile.
    void prepareBlocks(int numChannels, int numSamples) requires requires(T& block)
    {
        block.setSize(numChannels, numSamples, false, true, true);
        block.clear();
    }
    {
        for (auto& block : blocks)
        {
            block.setSize(numChannels, numSamples, false, true, true);
            block.clear();
        }
    }

    // Gives every slot numElements zeros; the same rule on concurrent use applies.
    void resizeBlocks(size_t numElements) requires requires(T& block)
    {
        block.clear();
        block.resize(numElements, 0.0f);
    }
    {
        for (auto& block : blocks)
        {
            block.clear();
            block.resize(numElements, 0.0f);
        }
    }

private:
    std::array<T, capacity> blocks;
    juce::AbstractFifo indexFifo{capacity};

    JUCE_DECLARE_NON_COPYABLE(BlockFifo)
};
