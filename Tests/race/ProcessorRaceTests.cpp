#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// A state restore on the message thread while the audio thread processes blocks, the way
// "Load a saved state..." meets running audio. The audio side holds the callback lock around
// each block, as JUCE's player does; ThreadSanitizer reports any overlap of the two refreshes.
TEST(ProcessorRace, StateRestoreWhileProcessingIsSerialised)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, 256);

    juce::MemoryBlock lowState, highState;
    const auto setAndSave = [&processor](float peakFreq, juce::MemoryBlock& dest)
    {
        auto* param = processor.parameterState.getParameter(ParameterIds::peakFreq);
        param->setValueNotifyingHost(param->convertTo0to1(peakFreq));
        processor.getStateInformation(dest);
    };
    setAndSave(200.0f, lowState);
    setAndSave(5000.0f, highState);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            juce::Random random(1);
            while (!stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);

                {
                    const juce::ScopedLock lock(processor.getCallbackLock());
                    processor.processBlock(buffer, midi);
                }

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (!std::isfinite(buffer.getSample(ch, i)))
                            finite = false;
                ++blocks;
            }
        });

    for (int i = 0; i < 200; ++i)
    {
        const auto& state = (i % 2 == 0) ? lowState : highState;
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    // Make sure the two sides really met.
    while (blocks.load() < 50)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_TRUE(finite.load());
    EXPECT_FLOAT_EQ(processor.parameterState.getRawParameterValue(ParameterIds::peakFreq)->load(),
                    5000.0f);
}
