#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/StateTrees.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
juce::MemoryBlock stateWithValue(const char* parameterId, const juce::var& value)
{
    return toBytes(parameterTree({{ParameterIds::peakQuality, 2.0}, {parameterId, value}}));
}

void load(_7VornAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// A value that is no number would turn the parameter, and every filter designed from it, into
// NaN: such a state is ignored whole.
TEST(RestoredParameterValue, NotFiniteLeavesEverythingAsItWas)
{
    const juce::var values[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), "nan", "1e400"};

    for (const auto& value : values)
    {
        SCOPED_TRACE(value.toString());
        _7VornAudioProcessor processor;
        processor.setRateAndBufferSizeDetails(44100.0, 512);
        const auto before = parameterValues(processor);
        const auto coefficients = lowCutCoefficients(processor);

        load(processor, stateWithValue(ParameterIds::peakGain, value));

        EXPECT_EQ(parameterValues(processor), before);
        EXPECT_EQ(lowCutCoefficients(processor), coefficients);
    }
}

// Values outside a parameter's range land on its nearer end, as JUCE's parameter state would put
// them, without tripping its assertion on the way; so do finite values beyond float's range, in
// whatever form JUCE reads them as numbers.
TEST(RestoredParameterValue, OutsideTheRangeIsClampedToIt)
{
    struct Case
    {
        const char* parameterId;
        juce::var value;
        float expectedNormalised;
    };

    const Case cases[] = {
        {ParameterIds::peakGain, 100.0, 1.0f},
        {ParameterIds::peakGain, -30, 0.0f},
        {ParameterIds::lowCutFreq, 0.0, 0.0f},
        {ParameterIds::highCutFreq, 1.0e6, 1.0f},
        {ParameterIds::lowCutSlope, 9, 1.0f},
        {ParameterIds::highCutSlope, -1.0, 0.0f},
        {ParameterIds::peakFreq, "-5e30", 0.0f},
        {ParameterIds::highCutFreq, 1.0e300, 1.0f},
        {ParameterIds::peakGain, -1.0e300, 0.0f},
        {ParameterIds::peakFreq, "1e300", 1.0f},
        {ParameterIds::lowCutFreq, juce::var(-(juce::int64{1} << 62)), 0.0f},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(juce::String(testCase.parameterId) + " = " + testCase.value.toString());
        _7VornAudioProcessor processor;
        processor.setRateAndBufferSizeDetails(44100.0, 512);

        load(processor, stateWithValue(testCase.parameterId, testCase.value));

        EXPECT_EQ(processor.parameterState.getParameter(testCase.parameterId)->getValue(),
                  testCase.expectedNormalised);
        // Peak Quality 2 in 0.1 to 10 with skew 0.25: the rest of the state still applies.
        EXPECT_NEAR(processor.parameterState.getParameter(ParameterIds::peakQuality)->getValue(),
                    std::pow(1.9f / 9.9f, 0.25f), 1.0e-6f);
    }
}
} // namespace
