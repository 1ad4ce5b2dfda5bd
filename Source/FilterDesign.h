#pragma once

#include "FilterSettings.h"

#include <juce_dsp/juce_dsp.h>

using Filter = juce::dsp::IIR::Filter<float>;
using Coefficients = Filter::CoefficientsPtr;
using CoefficientArray = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>;

// Up to four second-order sections of a Butterworth cut filter; unused stages are bypassed.
using CutCascade = juce::dsp::ProcessorChain<Filter, Filter, Filter, Filter>;

// One channel's path: low cut, peak, high cut.
using ChannelChain = juce::dsp::ProcessorChain<CutCascade, Filter, CutCascade>;

enum FilterStage : int
{
    lowCutStage = 0,
    peakStage = 1,
    highCutStage = 2
};

// Highest frequency handed to JUCE's designs, as a fraction of the sample rate. The parameters
// reach 20 kHz, which is at or above Nyquist at rates below 40 kHz; there the bilinear designs
// would put poles outside the unit circle. 0.49 leaves 44.1 and 48 kHz untouched.
inline constexpr double maxDesignFrequencyRatio = 0.49;

// The frequency a design actually uses: the setting, limited to below half the sample rate.
double clampDesignFrequency(double frequency, double sampleRate) noexcept;

// Designs need a positive, finite sample rate. Until a host gives one, nothing is designed and
// audio passes through unfiltered.
bool isUsableSampleRate(double sampleRate) noexcept;

// Moves the poles of a float section 1 + a1 z^-1 + a2 z^-2 strictly inside the unit circle by the
// smallest float steps when rounding has put them on or outside it, where they would ring or drift
// for ever; a section already strictly stable is left bit for bit as it is.
void movePolesInside(float& a1, float& a2) noexcept;

// Each design is computed in double precision and rounded to the float sections the filters run.
Coefficients designPeakCoefficients(const FilterSettings& settings, double sampleRate);
CoefficientArray designLowCutCoefficients(const FilterSettings& settings, double sampleRate);
CoefficientArray designHighCutCoefficients(const FilterSettings& settings, double sampleRate);

// Copies the values into the object the filter already holds, so no object is ever shared.
void replaceCoefficients(Coefficients& target, const Coefficients& replacement);

template <int Index>
void loadCascadeStage(CutCascade& cascade, const CoefficientArray& coefficients)
{
    static_assert(Index >= 0 && Index < 4);
    replaceCoefficients(cascade.template get<Index>().coefficients, coefficients[Index]);
    cascade.template setBypassed<Index>(false);
}

// Bypasses all four stages, then loads and enables as many as the slope needs.
void configureCutCascade(CutCascade& cascade, const CoefficientArray& coefficients,
                         const CutSlope& slope);
