#pragma once

#include "FilterDesign.h"

// Loads a chain from settings with the shared design helpers, as the processor loads each of its
// chains: a reference that filters on its own, beside the processor.
inline void loadChain(ChannelChain& chain, const FilterSettings& settings, double sampleRate)
{
    replaceCoefficients(chain.get<FilterStage::peakStage>().coefficients,
                        designPeakCoefficients(settings, sampleRate));
    configureCutCascade(chain.get<FilterStage::lowCutStage>(),
                        designLowCutCoefficients(settings, sampleRate), settings.lowCutSlope);
    configureCutCascade(chain.get<FilterStage::highCutStage>(),
                        designHighCutCoefficients(settings, sampleRate), settings.highCutSlope);
}

// Filters one channel's samples in place through the chain, unguarded.
inline void filterInPlace(ChannelChain& chain, float* samples, size_t numSamples)
{
    juce::dsp::AudioBlock<float> block(&samples, 1, numSamples);
    chain.process(juce::dsp::ProcessContextReplacing<float>(block));
}

// Two chains beside a processor, loaded as it loads its own but filtering without guard or reset:
// what the processor must give wherever nothing runs away and no setting moves far.
class UnguardedChains
{
public:
    UnguardedChains(double sampleRate, int blockSize) : rate(sampleRate)
    {
        for (auto* chain : {&left, &right})
            chain->prepare({rate, static_cast<juce::uint32>(blockSize), 1});
    }

    void load(const FilterSettings& settings)
    {
        loadChain(left, settings, rate);
        loadChain(right, settings, rate);
    }

    // Filters channel 0 through the left chain and channel 1 through the right, in place.
    void filter(juce::AudioBuffer<float>& stereo)
    {
        const auto length = static_cast<size_t>(stereo.getNumSamples());
        filterInPlace(left, stereo.getWritePointer(0), length);
        filterInPlace(right, stereo.getWritePointer(1), length);
    }

private:
    double rate;
    ChannelChain left, right;
};
