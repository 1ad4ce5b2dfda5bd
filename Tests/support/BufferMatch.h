/*
 * Compares two float buffers sample by sample for a GoogleTest assertion, reporting a size
 * mismatch or the first differing channel and sample.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

// Bit for bit the same samples, naming the first that differs.
inline testing::AssertionResult sameSamples(const juce::AudioBuffer<float>& actual,
                                            const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() ||
        actual.getNumSamples() != expected.getNumSamples())
        return testing::AssertionFailure() << "the buffers differ in size";

    // Uses float !=, so a NaN sample never matches, not even a NaN, while 0.0 and -0.0 count as
    // equal.
    for (int ch = 0; ch < actual.getNumChannels(); ++ch)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (actual.getSample(ch, i) != expected.getSample(ch, i))
                return testing::AssertionFailure()
                       << "channel " << ch << ", sample " << i << ": " << actual.getSample(ch, i)
                       << " where " << expected.getSample(ch, i) << " was expected";
    return testing::AssertionSuccess();
}
