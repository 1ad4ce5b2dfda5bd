/*
 * Fills a FilterSettings snapshot from the parameter state, one atomic load per parameter.
 */
#include "FilterSettings.h"

FilterSettings readFilterSettings(juce::AudioProcessorValueTreeState& parameterState)
{
    // Each ID must name a registered parameter, because the returned pointer is dereferenced
    // unchecked.
    const auto load = [&parameterState](const char* id)
    { return parameterState.getRawParameterValue(id)->load(); };

    FilterSettings settings;
    settings.lowCutFrequency = load(ParameterIds::lowCutFreq);
    settings.highCutFrequency = load(ParameterIds::highCutFreq);
    settings.peakFrequency = load(ParameterIds::peakFreq);
    settings.peakGainDecibels = load(ParameterIds::peakGain);
    settings.peakQ = load(ParameterIds::peakQuality);
    // A choice parameter holds its index as a float, so 2.0 truncates to 2, slope36dB.
    settings.lowCutSlope = static_cast<CutSlope>(static_cast<int>(load(ParameterIds::lowCutSlope)));
    settings.highCutSlope =
        static_cast<CutSlope>(static_cast<int>(load(ParameterIds::highCutSlope)));
    return settings;
}
