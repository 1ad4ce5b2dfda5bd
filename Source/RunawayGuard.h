#pragma once

#include "FilterDesign.h"

#include <vector>

// The net under a channel's filter chain. Every block gets freshly designed coefficients while
// each filter keeps its history, and a history built under one setting can be scaled far beyond
// the signal by the next. A single far move is started from rest before it gets here; what is
// left is repeated moves, each harmless alone, whose alternating coefficients pump the history up
// block after block (a Q 10 bell switched between 40 and 50 Hz, say), in the end into Inf and
// NaN. A click on a large jump is expected, as there is no smoothing; growth is not. So the
// chain's output is scanned, and a block holding a runaway is filtered again from cleared history,
// or silenced if even that fails (a block whose input is not finite).
class RunawayGuard
{
public:
    // +80 dBFS, whatever the input: no real signal comes near it, while a runaway passes it
    // within a few samples of its start, and no sample beyond it ever leaves the processor.
    static constexpr float runawayBound = 1.0e4f;

    // Just under +36 dB (a factor of 63.1) over the input's recent peak. No steady setting
    // reaches it: for any signal, a filter's output is at most the L1 norm of its impulse response
    // times the input's peak, and for the whole chain that norm stays below about 48 at every
    // setting.
    static constexpr float growthLimit = 63.0f;

    // How fast the input envelope falls. The slowest legitimate tail, a +24 dB, Q 10 bell at
    // 20 Hz, dies away at about 14 dB a second, so the limit stays ahead of every real tail.
    static constexpr double envelopeFallDecibelsPerSecond = 6.0;

    // Below -100 dBFS of input the limit stops falling: float rounding leaves a filter's output
    // just above zero for a while after the input falls silent.
    static constexpr float envelopeFloor = 1.0e-5f;

    // Sets aside room for one block, so that filtering again never allocates, and starts the
    // input envelope afresh.
    void prepare(double sampleRate, int maximumBlockSize);

    // Filters one channel in place. A block longer than prepared is taken in pieces, which gives
    // the same samples, since a filter's output does not depend on how its input is split.
    void process(ChannelChain& chain, float* samples, int numSamples) noexcept;

    // True when a sample is not finite or its magnitude exceeds the limit.
    static bool holdsRunaway(const float* samples, int numSamples,
                             float limit = runawayBound) noexcept;

    // The input's recent peak, as the runaway test sees it.
    float getInputEnvelope() const noexcept { return inputEnvelope; }

private:
    void processPiece(ChannelChain& chain, float* samples, int numSamples) noexcept;
    float followInput(const float* samples, int numSamples) noexcept;

    std::vector<float> blockInput;
    float inputEnvelope = envelopeFloor;
    double envelopeFallPerSample = 0.0; // natural log of the gain; no fall until prepared
};
