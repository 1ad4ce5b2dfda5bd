/*
 * Tests the filter design helpers: which of a cut cascade's four stages run for each slope, how
 * many sections each cut design yields, that replaceCoefficients copies into a filter's existing
 * coefficient object, that clampDesignFrequency keeps designs stable up to 20 kHz, and how
 * movePolesInside nudges a section's denominator. The last test rebuilds every design from JUCE's
 * double-precision designers, rounded to float value by value. It requires the plugin's sections
 * to match that rounding wherever the rounding is strictly stable.
 */
#include "FilterDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
// Collects the four stages' bypass states into one array, so a single EXPECT_EQ compares them all
// and prints them all on failure.
std::array<bool, 4> bypassFlags(const CutCascade& cascade)
{
    return {cascade.isBypassed<0>(), cascade.isBypassed<1>(), cascade.isBypassed<2>(),
            cascade.isBypassed<3>()};
}

// Copies a stage's values out so they can still be compared after the stage gets new coefficients;
// the index is a template argument because get on the cascade takes one.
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

// Settings where only the low cut is chosen; every other field keeps the record's default.
FilterSettings lowCut(float frequency, CutSlope slope)
{
    FilterSettings settings;
    settings.lowCutFrequency = frequency;
    settings.lowCutSlope = slope;
    return settings;
}

// A second-order section 1 + a1 z^-1 + a2 z^-2 has both poles strictly inside the unit circle
// exactly when |a2| < 1 and |a1| < 1 + a2 (the stability triangle), decided in double: 1 + a2
// rounded to float can hide a pole on the circle.
bool isStrictlyStable(double a1, double a2)
{
    // Example: a1 = -1.75 and a2 = 0.75 give 1 + a2 = 1.75 = |a1|, a pole exactly at z = 1, so
    // this returns false.
    return std::abs(a2) < 1.0 && std::abs(a1) < 1.0 + a2;
}

// A first-order section holds b0, b1 and a1, and its one pole, at -a1, lies inside when |a1| < 1.
// Any other order is read as a biquad, with a1 and a2 at indices 3 and 4.
bool isStable(const juce::dsp::IIR::Coefficients<float>& c)
{
    const auto* raw = c.coefficients.begin();
    if (c.getFilterOrder() == 1)
        return std::abs(static_cast<double>(raw[2])) < 1.0;
    return isStrictlyStable(raw[3], raw[4]);
}

// A float section's values with a0 = 1 divided out: b0, b1, b2, a1, a2.
struct Section
{
    std::array<float, 5> values;

    bool operator==(const Section&) const = default;
    bool hasPolesInside() const { return isStrictlyStable(values[3], values[4]); }
};

Section toSection(const juce::dsp::IIR::Coefficients<float>& coefficients)
{
    Section section{};
    for (size_t i = 0; i < 5; ++i)
        section.values[i] = coefficients.coefficients[static_cast<int>(i)];
    return section;
}

// The design code's sections reached without it: JUCE's double design, each value rounded to
// float on its own.
Section roundedPlainly(const juce::dsp::IIR::Coefficients<double>& design)
{
    Section section{};
    for (size_t i = 0; i < 5; ++i)
        section.values[i] = static_cast<float>(design.coefficients[static_cast<int>(i)]);
    return section;
}

// Every section of the three designs for these settings: plainly rounded, and as designed.
std::vector<std::pair<Section, Section>> plainAndDesignedSections(const FilterSettings& settings,
                                                                  double rate)
{
    using Design = juce::dsp::FilterDesign<double>;
    std::vector<std::pair<Section, Section>> pairs;
    // Pairs the i-th reference section with the i-th designed one; a count mismatch is reported,
    // but the common prefix is still compared.
    const auto add = [&pairs](const auto& plain, const CoefficientArray& designed)
    {
        EXPECT_EQ(plain.size(), designed.size());
        for (int i = 0; i < std::min(plain.size(), designed.size()); ++i)
            pairs.emplace_back(roundedPlainly(*plain[i]), toSection(*designed[i]));
    };

    // The references use the same clamped frequency and order 2 * slope + 2, so 12 dB/oct gives
    // order 2 and 48 dB/oct gives order 8, and any difference left comes from rounding.
    add(Design::designIIRHighpassHighOrderButterworthMethod(
            clampDesignFrequency(settings.lowCutFrequency, rate), rate,
            2 * static_cast<int>(settings.lowCutSlope) + 2),
        designLowCutCoefficients(settings, rate));
    add(Design::designIIRLowpassHighOrderButterworthMethod(
            clampDesignFrequency(settings.highCutFrequency, rate), rate,
            2 * static_cast<int>(settings.highCutSlope) + 2),
        designHighCutCoefficients(settings, rate));
    pairs.emplace_back(roundedPlainly(*juce::dsp::IIR::Coefficients<double>::makePeakFilter(
                           rate, clampDesignFrequency(settings.peakFrequency, rate),
                           static_cast<double>(settings.peakQ),
                           juce::Decibels::decibelsToGain(
                               static_cast<double>(settings.peakGainDecibels), -100.0))),
                       toSection(*designPeakCoefficients(settings, rate)));
    return pairs;
}
} // namespace

// A slope index s runs stages 0 to s and bypasses the rest, so 1 (24 dB) runs two stages; the
// values past either end of the enum, 4 and -1, bypass all four.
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

// Slope s yields s + 1 sections at either end: 12 dB/oct gives one section and 48 dB/oct gives
// four.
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

// Going gentle must bypass three stages and load only stage 0. Going steep again must re-enable
// all four stages and load each with the 500 Hz design, so none runs the 100 Hz values it kept
// while bypassed.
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

// replaceCoefficients must keep the filter pointing at the object it already had and copy the new
// values into it, not adopt the designed object.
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
    // 3999 and 4000 Hz straddle half of 8 kHz, 11025 Hz is half of 22.05 kHz, and 20 kHz lies past
    // half the rate at every rate up to 32 kHz; Q 10, 48 dB slopes and ±24 dB are the steep ends
    // of their ranges.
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

// Frequencies under half the rate pass through unchanged, while the ones at or past it come back
// strictly below it. For example, 20 kHz at a 32 kHz rate stays under 16 kHz, and 4 kHz at exactly
// half of 8 kHz comes back lower.
TEST(DesignFrequencyLimit, LeavesAudibleSettingsAlone)
{
    EXPECT_EQ(clampDesignFrequency(20000.0f, 44100.0), 20000.0f);
    EXPECT_EQ(clampDesignFrequency(20000.0f, 48000.0), 20000.0f);
    EXPECT_EQ(clampDesignFrequency(1000.0f, 8000.0), 1000.0f);
    EXPECT_LT(clampDesignFrequency(20000.0f, 32000.0), 16000.0f);
    EXPECT_LT(clampDesignFrequency(4000.0f, 8000.0), 4000.0f);
}

//==============================================================================
TEST(PoleNudge, MovesPolesOnOrOutsideTheCircleInsideByTheSmallestStep)
{
    const auto below1 = std::nextafter(1.0f, 0.0f); // 1 - 2^-24
    // Each row gives a1, a2 and what movePolesInside must leave. Poles already inside come back
    // untouched, and a pole at z = 1 or -1 is moved by raising a2 one float step (2^-24 near
    // 0.75). An |a2| of 1 or more becomes the nearest float inside, and an a1 past the triangle's
    // side is pulled in to the largest magnitude still inside.
    const struct
    {
        const char* name;
        float a1, a2, expectedA1, expectedA2;
    } cases[] = {
        {"poles well inside", -1.9f, 0.95f, -1.9f, 0.95f},
        {"all-pass delay", 0.0f, 0.0f, 0.0f, 0.0f},
        {"a pole at z = 1 (1 + a1 + a2 = 0)", -1.75f, 0.75f, -1.75f, 0.75f + 0x1p-24f},
        {"a pole at z = -1 (1 - a1 + a2 = 0)", 1.5f, 0.5f, 1.5f, 0.5f + 0x1p-24f},
        // One step up of a2 leaves 1 + a1 + a2 at 0: a1 moves to the largest magnitude inside.
        {"a pole just past z = 1", -1.75f, 0.75f - 0x1p-24f, -1.75f + 0x1p-23f, 0.75f - 0x1p-24f},
        {"a pair on the circle at z = +-j", 0.0f, 1.0f, 0.0f, below1},
        {"a pair outside the circle", 0.5f, 1.5f, 0.5f, below1},
        {"a2 at -1", 0.0f, -1.0f, 0.0f, -below1},
        // a2 then cannot rise without reaching 1.
        {"a double pole at z = 1", -2.0f, 1.0f, -2.0f + 0x1p-23f, below1},
        {"a pole far outside", 3.0f, 0.0f, below1, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto a1 = c.a1, a2 = c.a2;
        movePolesInside(a1, a2);
        EXPECT_EQ(a1, c.expectedA1);
        EXPECT_EQ(a2, c.expectedA2);
        EXPECT_TRUE(isStrictlyStable(a1, a2));
    }
}

// Plain rounding is the reference: where it is strictly stable the designed section must be it,
// bit for bit; where it is not, only a1 or a2 may differ, and moving either one back by a float
// step must put a pole on or outside the circle again.
TEST(PoleNudge, DesignsDifferFromPlainRoundingOnlyWhereItLeavesAPoleOnTheCircle)
{
    // Counts the nudged sections at the two highest rates; without the final check, the nudge
    // branch could go unexercised and the test would still pass.
    int nudgedAtTheTop = 0;

    // Low corners at very high rates put the cut poles near z = 1, where rounding each value to
    // float can land one of them on the circle.
    for (const double rate :
         {8000.0, 44100.0, 48000.0, 96000.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0})
        for (const float corner : {20.0f, 21.0f, 23.0f, 25.0f, 28.0f, 40.0f, 19000.0f, 20000.0f})
            for (int slope = 0; slope < 4; ++slope)
                for (const float gain : {-24.0f, 24.0f})
                {
                    SCOPED_TRACE(juce::String(rate) + " Hz, corner " + juce::String(corner) +
                                 " Hz, slope " + juce::String(slope) + ", gain " +
                                 juce::String(gain));
                    FilterSettings settings;
                    // One corner drives all three filters, and Q 10 with ±24 dB makes the peak as
                    // sharp as its range allows.
                    settings.lowCutFrequency = settings.highCutFrequency = corner;
                    settings.peakFrequency = corner;
                    settings.peakGainDecibels = gain;
                    settings.peakQ = 10.0f;
                    settings.lowCutSlope = settings.highCutSlope = static_cast<CutSlope>(slope);

                    for (const auto& [plain, designed] : plainAndDesignedSections(settings, rate))
                    {
                        ASSERT_TRUE(designed.hasPolesInside());
                        if (plain.hasPolesInside())
                        {
                            ASSERT_EQ(designed, plain);
                            continue;
                        }

                        if (rate >= 705600.0)
                            ++nudgedAtTheTop;
                        for (size_t i = 0; i < 3; ++i)
                            ASSERT_EQ(designed.values[i], plain.values[i]);
                        for (const size_t i : {size_t{3}, size_t{4}})
                        {
                            if (designed.values[i] == plain.values[i])
                                continue;
                            // Stepping the changed coefficient one float back toward the plain
                            // value must lose stability again, which shows the nudge went no
                            // further than it had to. The message names a1 for index 3 and a2 for
                            // index 4.
                            auto back = designed;
                            back.values[i] = std::nextafter(designed.values[i], plain.values[i]);
                            EXPECT_FALSE(back.hasPolesInside()) << "a" << i - 2;
                        }
                    }
                }

    // The grid reaches the sections that plain rounding puts on the circle.
    EXPECT_GT(nudgedAtTheTop, 0);
}
