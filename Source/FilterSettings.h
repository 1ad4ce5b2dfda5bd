#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The seven parameter IDs, which are also the parameters' display names.
namespace ParameterIds
{
inline constexpr const char* lowCutFreq = "LowCut Freq";
inline constexpr const char* highCutFreq = "HighCut Freq";
inline constexpr const char* peakFreq = "Peak Freq";
inline constexpr const char* peakGain = "Peak Gain";
inline constexpr const char* peakQuality = "Peak Quality";
inline constexpr const char* lowCutSlope = "LowCut Slope";
inline constexpr const char* highCutSlope = "HighCut Slope";
} // namespace ParameterIds

// Slope of a cut filter as its choice index: index k falls off at 12 * (k + 1) dB per octave,
// a Butterworth design of order 2k + 2 made of k + 1 second-order sections.
enum CutSlope : int
{
    slope12dB = 0,
    slope24dB = 1,
    slope36dB = 2,
    slope48dB = 3
};

// Snapshot of the seven parameter values, in their own units.
struct FilterSettings
{
    float peakFrequency{0.0f};
    float peakGainDecibels{0.0f};
    float peakQ{1.0f};
    float lowCutFrequency{0.0f};
    float highCutFrequency{0.0f};
    CutSlope lowCutSlope{CutSlope::slope12dB};
    CutSlope highCutSlope{CutSlope::slope12dB};
};

// Reads the current values with one atomic load each; allocates nothing, so it is safe on the
// audio thread.
FilterSettings readFilterSettings(juce::AudioProcessorValueTreeState& parameterState);
