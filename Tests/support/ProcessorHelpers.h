#pragma once

#include "PluginProcessor.h"

#include <vector>

// Sets a parameter in its own units, as a knob or a host would.
inline void setParameter(_7VornAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameterState.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float parameterValue(_7VornAudioProcessor& processor, const char* id)
{
    return processor.parameterState.getRawParameterValue(id)->load();
}

// The order the standalone wrapper follows: a provisional rate first, then preparation.
inline void prepareProcessor(_7VornAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

// Every parameter's normalised value, in index order.
inline std::vector<float> parameterValues(const juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* parameter : processor.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

// A processor that has never refreshed its filters still holds the filters' default
// coefficients, so any refresh shows up here.
inline std::vector<float> lowCutCoefficients(const _7VornAudioProcessor& processor)
{
    const auto& coefficients = processor.leftFilterChain.get<FilterStage::lowCutStage>()
                                   .get<0>()
                                   .coefficients->coefficients;
    return {coefficients.begin(), coefficients.end()};
}

// All seven parameters in their own units, a slope as its choice index. A field left out keeps a
// fresh processor's value, so a designated initialiser names only what a case changes.
struct ParameterSetting
{
    const char* name = "";
    float lowCut = 20.0f;
    int lowCutSlope = 0;
    float peakFreq = 750.0f;
    float peakGain = 0.0f;
    float peakQ = 1.0f;
    float highCut = 20000.0f;
    int highCutSlope = 0;
};

inline void applySetting(_7VornAudioProcessor& processor, const ParameterSetting& s)
{
    setParameter(processor, ParameterIds::lowCutFreq, s.lowCut);
    setParameter(processor, ParameterIds::lowCutSlope, static_cast<float>(s.lowCutSlope));
    setParameter(processor, ParameterIds::peakFreq, s.peakFreq);
    setParameter(processor, ParameterIds::peakGain, s.peakGain);
    setParameter(processor, ParameterIds::peakQuality, s.peakQ);
    setParameter(processor, ParameterIds::highCutFreq, s.highCut);
    setParameter(processor, ParameterIds::highCutSlope, static_cast<float>(s.highCutSlope));
}
