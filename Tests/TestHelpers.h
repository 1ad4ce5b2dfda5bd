#pragma once

#include "PluginProcessor.h"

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
