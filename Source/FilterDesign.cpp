#include "FilterDesign.h"

#include <array>
#include <cmath>

namespace
{
using DesignCoefficients = juce::dsp::IIR::Coefficients<double>;

// Both poles of 1 + a1 z^-1 + a2 z^-2 lie strictly inside the unit circle exactly when
// |a2| < 1 and |a1| < 1 + a2 (the stability triangle); in double both sides are exact.
bool isStrictlyStable(float a1, float a2) noexcept
{
    const auto wide1 = static_cast<double>(a1);
    const auto wide2 = static_cast<double>(a2);
    return std::abs(wide2) < 1.0 && std::abs(wide1) < 1.0 + wide2;
}
} // namespace

void movePolesInside(float& a1, float& a2) noexcept
{
    if (!std::isfinite(a1) || !std::isfinite(a2) || isStrictlyStable(a1, a2))
        return;

    // A pair on or outside the circle: the first a2 inside it, stepping towards 0.
    if (std::abs(a2) >= 1.0f)
        a2 = std::copysign(std::nextafter(1.0f, 0.0f), a2);
    if (isStrictlyStable(a1, a2))
        return;

    // A real pole on or outside it. One step up of a2 is the finest move of 1 + a1 + a2, the
    // product of the poles' distances from z = 1, so it is taken when it is enough.
    if (const auto raised = std::nextafter(a2, 1.0f); raised < 1.0f && isStrictlyStable(a1, raised))
    {
        a2 = raised;
        return;
    }

    // Otherwise the first a1 inside, stepping towards 0: the largest magnitude below 1 + a2,
    // which rounding 1 + a2 to float misses by a step at most.
    auto limit = static_cast<float>(1.0 + static_cast<double>(a2));
    while (static_cast<double>(limit) >= 1.0 + static_cast<double>(a2))
        limit = std::nextafter(limit, 0.0f);
    a1 = std::copysign(limit, a1);
}

namespace
{
// The filters run in float, but their sections are designed in double: near z = 1 (a low corner
// at a high sample rate) a float design rounds 1 - tan^2(pi f / fs) far enough to put poles well
// outside the unit circle. Rounded from double, a coefficient is off by half a float step at most,
// which still puts poles on the circle for corners near 20 Hz at 705.6 and 768 kHz.
Coefficients roundToFloat(const DesignCoefficients& design)
{
    // JUCE keeps b0..bN, a1..aN with a0 already divided out.
    const auto& values = design.coefficients;
    jassert(values.size() == 5);
    auto a1 = static_cast<float>(values[3]);
    auto a2 = static_cast<float>(values[4]);
    movePolesInside(a1, a2);
    const std::array<float, 6> section{static_cast<float>(values[0]),
                                       static_cast<float>(values[1]),
                                       static_cast<float>(values[2]),
                                       1.0f,
                                       a1,
                                       a2};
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
