/*
 * Checks the processor's parameter layout against a fixed table. The first test matches indices 0
 * to 4, row by row, on ID, name, range, skew and default. The second checks the two slope choices
 * at indices 5 and 6. The third sets normalised positions and reads back the real values that skew
 * and interval produce.
 */
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

namespace
{
// One expected float parameter: its ID, which also serves as its display name, the
// NormalisableRange fields, and the default in real units.
struct FloatParameterRow
{
    const char* id;
    float start, end, interval, skew, defaultValue;
};

// The parameter table in index order.
constexpr FloatParameterRow floatParameters[] = {
    {"LowCut Freq", 20.0f, 20000.0f, 1.0f, 0.25f, 20.0f},
    {"HighCut Freq", 20.0f, 20000.0f, 1.0f, 0.25f, 20000.0f},
    {"Peak Freq", 20.0f, 20000.0f, 1.0f, 0.25f, 750.0f},
    {"Peak Gain", -24.0f, 24.0f, 0.5f, 1.0f, 0.0f},
    {"Peak Quality", 0.1f, 10.0f, 0.05f, 0.25f, 1.0f},
};
} // namespace

TEST(ParameterLayout, FloatParametersInIndexOrderWithTheirRanges)
{
    _7VornAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Seven in all, five floats followed by two choices; the loops below index into that order.
    ASSERT_EQ(parameters.size(), 7);

    for (int index = 0; index < 5; ++index)
    {
        const auto& row = floatParameters[index];
        SCOPED_TRACE(row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        // A maximum length of 100 exceeds every name here, so the name comes back untruncated and
        // must equal the ID.
        EXPECT_EQ(parameter->getName(100), row.id);
        EXPECT_EQ(parameter->getVersionHint(), 0);
        EXPECT_FLOAT_EQ(parameter->range.start, row.start);
        EXPECT_FLOAT_EQ(parameter->range.end, row.end);
        EXPECT_FLOAT_EQ(parameter->range.interval, row.interval);
        EXPECT_FLOAT_EQ(parameter->range.skew, row.skew);
        EXPECT_FALSE(parameter->range.symmetricSkew);
        EXPECT_FLOAT_EQ(parameter->get(), row.defaultValue);
        // The default is checked twice: once as the value held after construction, and once as the
        // normalised default converted back through the range. The cast reaches getDefaultValue
        // through the base class.
        EXPECT_FLOAT_EQ(
            parameter->convertFrom0to1(
                static_cast<juce::AudioProcessorParameter*>(parameter)->getDefaultValue()),
            row.defaultValue);
    }
}

TEST(ParameterLayout, SlopeChoices)
{
    _7VornAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const juce::StringArray expected{"12 db/Oct", "24 db/Oct", "36 db/Oct", "48 db/Oct"};

    for (int index : {5, 6})
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*>(parameters[index]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), index == 5 ? "LowCut Slope" : "HighCut Slope");
        EXPECT_EQ(parameter->getName(100), parameter->getParameterID());
        EXPECT_EQ(parameter->choices, expected);
        // Index 0 is the first choice, "12 db/Oct".
        EXPECT_EQ(parameter->getIndex(), 0);

        *parameter = 2;
        // Assigning 2 selects the third entry of the list.
        EXPECT_EQ(parameter->getCurrentChoiceName(), "36 db/Oct");
    }
}

// Skew 0.25 maps 0.5 to 20 + 19980 * 0.5^4 = 1268.75, snapped to whole hertz; the Q range gives
// 0.1 + 9.9 * 0.0625 = 0.71875, snapped to the 0.05 grid from 0.1.
TEST(ParameterLayout, NormalisedPositionsMapThroughSkewAndInterval)
{
    _7VornAudioProcessor processor;
    const struct
    {
        const char* id;
        float normalised;
        float expected;
    } cases[] = {
        {"LowCut Freq", 0.5f, 1269.0f},   {"HighCut Freq", 0.5f, 1269.0f},
        {"Peak Freq", 0.5f, 1269.0f},     {"Peak Quality", 0.5f, 0.7f},
        {"Peak Gain", 0.5f, 0.0f},        {"LowCut Freq", 0.0f, 20.0f},
        {"HighCut Freq", 1.0f, 20000.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* parameter = processor.parameterState.getParameter(c.id);
        parameter->setValueNotifyingHost(c.normalised);
        // Peak Gain has skew 1, so 0.5 lands mid-range: -24 + 48 * 0.5 = 0.
        EXPECT_NEAR(parameterValue(processor, c.id), c.expected, 1e-4f);
    }

    // A real value of 0.3 snaps to the nearest 0.5 step, which is 0.5.
    setParameter(processor, ParameterIds::peakGain, 0.3f);
    EXPECT_FLOAT_EQ(parameterValue(processor, ParameterIds::peakGain), 0.5f);
    // The Q grid starts at 0.1: (3.33 - 0.1) / 0.05 = 64.6, which rounds to 65 steps, giving 0.1 +
    // 65 * 0.05 = 3.35.
    setParameter(processor, ParameterIds::peakQuality, 3.33f);
    EXPECT_NEAR(parameterValue(processor, ParameterIds::peakQuality), 3.35f, 1e-5f);
}
