#include "FilterDesign.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::array<bool, 4> bypassFlags(const CutCascade& cascade)
{
    return {cascade.isBypassed<0>(), cascade.isBypassed<1>(), cascade.isBypassed<2>(),
            cascade.isBypassed<3>()};
}

template <int Index>
std::vector<float> stageValues(CutCascade& cascade)
{
    const auto& c = *cascade.get<Index>().coefficients;
    return {c.coefficients.begin(), c.coefficients.end()};
}

std::vector<float> values(const juce::dsp::IIR::Coefficients<float>& c)
{
    return {c.coefficients.begin(), c.coefficients.end()};
}

FilterSettings lowCut(float frequency, CutSlope slope)
{
    FilterSettings settings;
    settings.lowCutFrequency = frequency;
    settings.lowCutSlope = slope;
    return settings;
}

// A second-order section 1 + a1 z^-1 + a2 z^-2 has both poles strictly inside the unit circle
// exactly when |a2| < 1 and |a1| < 1 + a2 (the stability triangle).
bool isStable(const juce::dsp::IIR::Coefficients<float>& c)
{
    const auto* raw = c.coefficients.begin();
    if (c.getFilterOrder() == 1)
        return std::abs(raw[2]) < 1.0f;
    const float a1 = raw[3], a2 = raw[4];
    return std::abs(a2) < 1.0f && std::abs(a1) < 1.0f + a2;
}
} // namespace

TEST(CutCascade, SlopeDecidesWhichStagesRun)
{
    const struct
    {
        int slope;
        std::array<bool, 4> bypassed;
    } cases[] = {
        {0, {false, true, true, true}},   {1, {false, false, true, true}},
        {2, {false, false, false, true}}, {3, {false, false, false, false}},
        {4, {true, true, true, true}},    {-1, {true, true, true, true}},
    };

    // Enough sections for every in-range slope.
    const auto sections = designLowCutCoefficients(lowCut(100.0f, CutSlope::slope48dB), 48000.0);
    ASSERT_EQ(sections.size(), 4);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slope);
        CutCascade cascade;
        configureCutCascade(cascade, sections, static_cast<CutSlope>(c.slope));
        EXPECT_EQ(bypassFlags(cascade), c.bypassed);
    }
}

TEST(CutCascade, DesignGivesOneSectionPerTwelveDecibels)
{
    for (int slope = 0; slope < 4; ++slope)
    {
        const auto settings = lowCut(100.0f, static_cast<CutSlope>(slope));
        EXPECT_EQ(designLowCutCoefficients(settings, 44100.0).size(), slope + 1);

        FilterSettings high;
        high.highCutFrequency = 5000.0f;
        high.highCutSlope = static_cast<CutSlope>(slope);
        EXPECT_EQ(designHighCutCoefficients(high, 44100.0).size(), slope + 1);
    }
}

TEST(CutCascade, SteepToGentleAndBack)
{
    CutCascade cascade;
    const auto steep = designLowCutCoefficients(lowCut(100.0f, CutSlope::slope48dB), 48000.0);
    configureCutCascade(cascade, steep, CutSlope::slope48dB);
    const auto stage3Before = stageValues<3>(cascade);

    const auto gentle = designLowCutCoefficients(lowCut(300.0f, CutSlope::slope12dB), 48000.0);
    configureCutCascade(cascade, gentle, CutSlope::slope12dB);
    EXPECT_EQ(bypassFlags(cascade), (std::array<bool, 4>{false, true, true, true}));
    EXPECT_EQ(stageValues<0>(cascade), values(*gentle[0]));
    // Bypassed stages keep what they held.
    EXPECT_EQ(stageValues<3>(cascade), stage3Before);

    const auto steepAgain = designLowCutCoefficients(lowCut(500.0f, CutSlope::slope48dB), 48000.0);
    configureCutCascade(cascade, steepAgain, CutSlope::slope48dB);
    EXPECT_EQ(bypassFlags(cascade), (std::array<bool, 4>{false, false, false, false}));
    EXPECT_EQ(stageValues<0>(cascade), values(*steepAgain[0]));
    EXPECT_EQ(stageValues<1>(cascade), values(*steepAgain[1]));
    EXPECT_EQ(stageValues<2>(cascade), values(*steepAgain[2]));
    EXPECT_EQ(stageValues<3>(cascade), values(*steepAgain[3]));
}

TEST(CoefficientLoading, CopiesValuesIntoTheFiltersOwnObject)
{
    Filter filter;
    auto* const ownObject = filter.coefficients.get();
    FilterSettings settings;
    settings.peakFrequency = 1000.0f;
    settings.peakGainDecibels = 6.0f;
    settings.peakQ = 1.0f;
    const auto designed = designPeakCoefficients(settings, 48000.0);

    replaceCoefficients(filter.coefficients, designed);

    EXPECT_EQ(filter.coefficients.get(), ownObject);
    EXPECT_NE(filter.coefficients.get(), designed.get());
    EXPECT_EQ(values(*filter.coefficients), values(*designed));
}

// The parameters reach 20 kHz, which is at or past Nyquist at low device rates; every designed
// section must still be stable there.
TEST(DesignFrequencyLimit, EveryDesignStaysStableUpToTwentyKilohertz)
{
    for (const double sampleRate : {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0})
    {
        for (const float frequency : {20.0f, 1000.0f, 3999.0f, 4000.0f, 11025.0f, 20000.0f})
        {
            SCOPED_TRACE(juce::String(sampleRate) + " Hz rate, " + juce::String(frequency) + " Hz");
            FilterSettings settings;
            settings.peakFrequency = frequency;
            settings.peakQ = 10.0f;
            settings.lowCutFrequency = frequency;
            settings.highCutFrequency = frequency;
            settings.lowCutSlope = CutSlope::slope48dB;
            settings.highCutSlope = CutSlope::slope48dB;

            for (const float gain : {-24.0f, 24.0f})
            {
                settings.peakGainDecibels = gain;
                EXPECT_TRUE(isStable(*designPeakCoefficients(settings, sampleRate)));
            }
            for (const auto* c : designLowCutCoefficients(settings, sampleRate))
                EXPECT_TRUE(isStable(*c));
            for (const auto* c : designHighCutCoefficients(settings, sampleRate))
                EXPECT_TRUE(isStable(*c));
        }
    }
}

TEST(DesignFrequencyLimit, LeavesAudibleSettingsAlone)
{
    EXPECT_EQ(clampDesignFrequency(20000.0f, 44100.0), 20000.0f);
    EXPECT_EQ(clampDesignFrequency(20000.0f, 48000.0), 20000.0f);
    EXPECT_EQ(clampDesignFrequency(1000.0f, 8000.0), 1000.0f);
    EXPECT_LT(clampDesignFrequency(20000.0f, 32000.0), 16000.0f);
    EXPECT_LT(clampDesignFrequency(4000.0f, 8000.0), 4000.0f);
}
