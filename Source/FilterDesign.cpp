#include "FilterDesign.h"

float clampDesignFrequency(float frequency, double sampleRate) noexcept
{
    return juce::jmin(frequency, static_cast<float>(sampleRate * maxDesignFrequencyRatio));
}

Coefficients designPeakCoefficients(const FilterSettings& settings, double sampleRate)
{
    const auto gainFactor = juce::Decibels::decibelsToGain(settings.peakGainDecibels, -100.0f);
    return juce::dsp::IIR::Coefficients<float>::makePeakFilter(
        sampleRate, clampDesignFrequency(settings.peakFrequency, sampleRate), settings.peakQ,
        gainFactor);
}

CoefficientArray designLowCutCoefficients(const FilterSettings& settings, double sampleRate)
{
    return juce::dsp::FilterDesign<float>::designIIRHighpassHighOrderButterworthMethod(
        clampDesignFrequency(settings.lowCutFrequency, sampleRate), sampleRate,
        2 * static_cast<int>(settings.lowCutSlope) + 2);
}

CoefficientArray designHighCutCoefficients(const FilterSettings& settings, double sampleRate)
{
    return juce::dsp::FilterDesign<float>::designIIRLowpassHighOrderButterworthMethod(
        clampDesignFrequency(settings.highCutFrequency, sampleRate), sampleRate,
        2 * static_cast<int>(settings.highCutSlope) + 2);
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
