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
