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
} // namespace

void RunawayGuard::prepare(int maximumBlockSize)
{
    blockInput.assign(static_cast<size_t>(std::max(maximumBlockSize, 0)), 0.0f);
}

void RunawayGuard::process(ChannelChain& chain, float* samples, int numSamples) noexcept
{
    const auto pieceLength = blockInput.empty() ? numSamples : static_cast<int>(blockInput.size());
    for (int start = 0; start < numSamples; start += pieceLength)
        processPiece(chain, samples + start, std::min(pieceLength, numSamples - start));
}

void RunawayGuard::processPiece(ChannelChain& chain, float* samples, int numSamples) noexcept
{
    // Unprepared, there is nowhere to keep the input, and a runaway piece can only be silenced.
    const auto canFilterAgain = static_cast<size_t>(numSamples) <= blockInput.size();
    if (canFilterAgain)
        std::copy(samples, samples + numSamples, blockInput.begin());

    filter(chain, samples, numSamples);
    if (!holdsRunaway(samples, numSamples))
        return;

    chain.reset();
    if (canFilterAgain)
    {
        std::copy(blockInput.begin(), blockInput.begin() + numSamples, samples);
        filter(chain, samples, numSamples);
        if (!holdsRunaway(samples, numSamples))
            return;

        chain.reset();
    }
    std::fill(samples, samples + numSamples, 0.0f);
}

bool RunawayGuard::holdsRunaway(const float* samples, int numSamples) noexcept
{
    // Written so that NaN, which fails every comparison, counts as a runaway, and so that the loop
    // has no early exit the compiler would have to keep: the common case is a clean block.
    bool clean = true;
    for (int i = 0; i < numSamples; ++i)
        clean &= std::abs(samples[i]) <= runawayBound;
    return !clean;
}
