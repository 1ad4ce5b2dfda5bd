#include "FilterDesign.h"

#include <array>
#include <cmath>

namespace
{
using DesignCoefficients = juce::dsp::IIR::Coefficients<double>;

// The filters run in float, but their sections are designed in double: near z = 1 (a low corner
// at a high sample rate) a float design rounds 1 - tan^2(pi f / fs) far enough to put poles on or
// outside the unit circle, while a stable double design stays stable once rounded to float.
Coefficients roundToFloat(const DesignCoefficients& design)
{
    // JUCE keeps b0..bN, a1..aN with a0 already divided out.
    const auto& values = design.coefficients;
    jassert(values.size() == 5);
    const std::array<float, 6> section{
        static_cast<float>(values[0]), static_cast<float>(values[1]),
        static_cast<float>(values[2]), 1.0f,
        static_cast<float>(values[3]), static_cast<float>(values[4])};
    return new juce::dsp::IIR::Coefficients<float>(section);
}

CoefficientArray roundToFloat(const juce::ReferenceCountedArray<DesignCoefficients>& designs)
{
    CoefficientArray sections;
    for (const auto* design : designs)
        sections.add(roundToFloat(*design));
    return sections;
}
} // namespace

bool isUsableSampleRate(double sampleRate) noexcept
{
    return std::isfinite(sampleRate) && sampleRate > 0.0;
}

double clampDesignFrequency(double frequency, double sampleRate) noexcept
{
    return juce::jmin(frequency, sampleRate * maxDesignFrequencyRatio);
}

Coefficients designPeakCoefficients(const FilterSettings& settings, double sampleRate)
{
    const auto gainFactor =
        juce::Decibels::decibelsToGain(static_cast<double>(settings.peakGainDecibels), -100.0);
    return roundToFloat(*DesignCoefficients::makePeakFilter(
        sampleRate, clampDesignFrequency(settings.peakFrequency, sampleRate),
        static_cast<double>(settings.peakQ), gainFactor));
}

CoefficientArray designLowCutCoefficients(const FilterSettings& settings, double sampleRate)
{
    return roundToFloat(
        juce::dsp::FilterDesign<double>::designIIRHighpassHighOrderButterworthMethod(
            clampDesignFrequency(settings.lowCutFrequency, sampleRate), sampleRate,
            2 * static_cast<int>(settings.lowCutSlope) + 2));
}

CoefficientArray designHighCutCoefficients(const FilterSettings& settings, double sampleRate)
{
    return roundToFloat(juce::dsp::FilterDesign<double>::designIIRLowpassHighOrderButterworthMethod(
        clampDesignFrequency(settings.highCutFrequency, sampleRate), sampleRate,
        2 * static_cast<int>(settings.highCutSlope) + 2));
}

void replaceCoefficients(Coefficients& target, const Coefficients& replacement)
{
    *target = *replacement;
}

void configureCutCascade(CutCascade& cascade, const CoefficientArray& coefficients,
                         const CutSlope& slope)
{
    cascade.setBypassed<0>(true);
    cascade.setBypassed<1>(true);
    cascade.setBypassed<2>(true);
    cascade.setBypassed<3>(true);

    switch (slope)
    {
        case CutSlope::slope48dB:
            loadCascadeStage<3>(cascade, coefficients);
            [[fallthrough]];
        case CutSlope::slope36dB:
            loadCascadeStage<2>(cascade, coefficients);
            [[fallthrough]];
        case CutSlope::slope24dB:
            loadCascadeStage<1>(cascade, coefficients);
            [[fallthrough]];
        case CutSlope::slope12dB:
            loadCascadeStage<0>(cascade, coefficients);
            break;
        default:
            break;
    }
}
