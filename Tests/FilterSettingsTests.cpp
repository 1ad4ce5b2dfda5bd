/*
 * Checks FilterSettings in two ways: as a default-built record, and as the record
 * readFilterSettings fills from a processor's parameter state, both fresh and after every
 * parameter is set.
 */
#include "FilterSettings.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

TEST(FilterSettingsRecord, DefaultsAndFreshState)
{
    const FilterSettings record;
    EXPECT_EQ(record.peakFrequency, 0.0f);
    EXPECT_EQ(record.peakQ, 1.0f);
    EXPECT_EQ(record.lowCutSlope, CutSlope::slope12dB);

    // A fresh processor's parameter defaults differ from the record's own defaults; for example,
    // the peak frequency is 750 Hz here against 0 in the record.
    _7VornAudioProcessor processor;
    const auto settings = readFilterSettings(processor.parameterState);
    EXPECT_EQ(settings.peakFrequency, 750.0f);
    EXPECT_EQ(settings.peakGainDecibels, 0.0f);
    EXPECT_EQ(settings.peakQ, 1.0f);
    EXPECT_EQ(settings.lowCutFrequency, 20.0f);
    EXPECT_EQ(settings.highCutFrequency, 20000.0f);
    EXPECT_EQ(settings.lowCutSlope, CutSlope::slope12dB);
    EXPECT_EQ(settings.highCutSlope, CutSlope::slope12dB);
}

TEST(FilterSettingsRecord, FollowsEveryParameter)
{
    _7VornAudioProcessor processor;
    setParameter(processor, ParameterIds::lowCutFreq, 120.0f);
    setParameter(processor, ParameterIds::highCutFreq, 9000.0f);
    setParameter(processor, ParameterIds::peakFreq, 2500.0f);
    setParameter(processor, ParameterIds::peakGain, -6.5f);
    setParameter(processor, ParameterIds::peakQuality, 2.0f);
    // Slope parameters hold an index: 3 reads back as slope48dB and 2 as slope36dB.
    setParameter(processor, ParameterIds::lowCutSlope, 3.0f);
    setParameter(processor, ParameterIds::highCutSlope, 2.0f);

    const auto settings = readFilterSettings(processor.parameterState);
    EXPECT_EQ(settings.lowCutFrequency, 120.0f);
    EXPECT_EQ(settings.highCutFrequency, 9000.0f);
    EXPECT_EQ(settings.peakFrequency, 2500.0f);
    EXPECT_EQ(settings.peakGainDecibels, -6.5f);
    // Q is compared within a few float steps, because its skewed range may not bring 2.0 back
    // exactly.
    EXPECT_FLOAT_EQ(settings.peakQ, 2.0f);
    EXPECT_EQ(settings.lowCutSlope, CutSlope::slope48dB);
    EXPECT_EQ(settings.highCutSlope, CutSlope::slope36dB);
}
