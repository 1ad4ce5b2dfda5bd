#pragma once

#include "FilterDesign.h"

#include <vector>

// The net under a channel's filter chain. Every block gets freshly designed coefficients while
// each filter keeps its history, and a history built under one setting can be scaled far beyond
// the signal by the next (a 20 Hz, Q 10 bell jumping to 20 kHz, a corner swept across the range
// at every block): repeated jumps then multiply it into Inf and NaN. A click on a large jump is
// expected, as there is no smoothing; a runaway is not. So the chain's output is scanned, and a
// block holding a runaway is filtered again from cleared history, or silenced if even that fails
// (a block whose input is not finite).
class RunawayGuard
{
public:
    // +80 dBFS: no real signal comes near it, not even +24 dB of bell gain on a +24 dBFS input,
    // while a runaway passes it within a few samples of its start.
    static constexpr float runawayBound = 1.0e4f;

    // Sets aside room for one channel's block, so that filtering again never allocates.
    void prepare(int maximumBlockSize);

    // Filters one channel in place. A block longer than prepared is taken in pieces, which gives
    // the same samples, since a filter's output does not depend on how its input is split.
    void process(ChannelChain& chain, float* samples, int numSamples) noexcept;

    // True when a sample is not finite or lies beyond the bound.
    static bool holdsRunaway(const float* samples, int numSamples) noexcept;

private:
    void processPiece(ChannelChain& chain, float* samples, int numSamples) noexcept;

    std::vector<float> blockInput;
};
