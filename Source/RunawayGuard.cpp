#include "RunawayGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
void filter(ChannelChain& chain, float* samples, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> block(&samples, 1, static_cast<size_t>(numSamples));
    chain.process(juce::dsp::ProcessContextReplacing<float>(block));
}

float peakMagnitude(const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Above this the fixed bound is the lower of the two limits, so the envelope need not follow.
constexpr float envelopeCeiling = RunawayGuard::runawayBound / RunawayGuard::growthLimit;
} // namespace

void RunawayGuard::prepare(double sampleRate, int maximumBlockSize)
{
    blockInput.assign(static_cast<size_t>(std::max(maximumBlockSize, 0)), 0.0f);
    inputEnvelope = envelopeFloor;
    envelopeFallPerSample = isUsableSampleRate(sampleRate) ? -envelopeFallDecibelsPerSecond / 20.0 *
                                                                 std::log(10.0) / sampleRate
                                                           : 0.0;
}

void RunawayGuard::process(ChannelChain& chain, float* samples, int numSamples) noexcept
{
    const auto pieceLength = blockInput.empty() ? numSamples : static_cast<int>(blockInput.size());
    for (int start = 0; start < numSamples; start += pieceLength)
        processPiece(chain, samples + start, std::min(pieceLength, numSamples - start));
}

float RunawayGuard::followInput(const float* samples, int numSamples) noexcept
{
    // Rises at once with the piece's peak and falls slowly; input that is not finite is left out
    // (its piece is silenced below) so that it cannot blind the test for the blocks after it.
    const auto fallen =
        inputEnvelope * static_cast<float>(std::exp(envelopeFallPerSample * numSamples));
    const auto peak = peakMagnitude(samples, numSamples);
    inputEnvelope = std::clamp(std::isfinite(peak) ? std::max(fallen, peak) : fallen, envelopeFloor,
                               envelopeCeiling);
    return std::min(growthLimit * inputEnvelope, runawayBound);
}

void RunawayGuard::processPiece(ChannelChain& chain, float* samples, int numSamples) noexcept
{
    // Unprepared, there is nowhere to keep the input, and a runaway piece can only be silenced.
    const auto canFilterAgain = static_cast<size_t>(numSamples) <= blockInput.size();
    if (canFilterAgain)
        std::copy(samples, samples + numSamples, blockInput.begin());

    const auto limit = followInput(samples, numSamples);
    filter(chain, samples, numSamples);
    if (!holdsRunaway(samples, numSamples, limit))
        return;

    chain.reset();
    if (canFilterAgain)
    {
        std::copy(blockInput.begin(), blockInput.begin() + numSamples, samples);
        filter(chain, samples, numSamples);
        if (!holdsRunaway(samples, numSamples, limit))
            return;

        chain.reset();
    }
    std::fill(samples, samples + numSamples, 0.0f);
}

bool RunawayGuard::holdsRunaway(const float* samples, int numSamples, float limit) noexcept
{
    // Written so that NaN, which fails every comparison, counts as a runaway, and so that the loop
    // has no early exit the compiler would have to keep: the common case is a clean block.
    bool clean = true;
    for (int i = 0; i < numSamples; ++i)
        clean &= std::abs(samples[i]) <= limit;
    return !clean;
}
