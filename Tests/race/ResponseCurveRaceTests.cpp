#include "PluginProcessor.h"
#include "ResponseCurveComponent.h"
#include "support/FifoDepth.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The display's tick drains the collector on the message thread while the audio thread fills it,
// and a third thread (a host's automation) moves a parameter, which only sets the display's flag.
TEST(ResponseCurveRace, TickDrainsWhileAudioAndAutomationRun)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, 256);

    ResponseCurveComponent display(processor);
    display.setSize(600, 270);

    // A bounded run: the tick drains until the FIFO is empty, so an audio thread that outpaced
    // it without end would keep one tick busy for ever.
    constexpr int numBlocks = 400;
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            juce::Random random(2);
            for (int block = 0; block < numBlocks; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);

                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
            stop = true;
        });

    std::thread automation(
        [&]
        {
            auto* gain = processor.parameterState.getParameter(ParameterIds::peakGain);
            for (int i = 0; !stop.load(); ++i)
            {
                gain->setValueNotifyingHost(i % 2 == 0 ? 0.25f : 0.75f);
                ++changes;
                std::this_thread::yield();
            }
        });

    while (!stop.load())
    {
        display.timerCallback();
        std::this_thread::yield();
    }

    audio.join();
    automation.join();

    display.timerCallback();
    EXPECT_EQ(processor.rightChannelCollector.countReadyBlocks(), 0);
    EXPECT_FALSE(display.needsChainRefresh.get());
    EXPECT_FALSE(display.spectrumPath.isEmpty());
    EXPECT_GT(changes.load(), 0);
}

// Tiny blocks arrive faster than a tick can turn each into a frame and a path. Every tick must
// still return, taking only what was queued when it began.
TEST(ResponseCurveRace, TickReturnsWhileTheCollectorIsFlooded)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, 16);

    ResponseCurveComponent display(processor);
    display.setSize(600, 270);

    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 16);
            juce::MidiBuffer midi;
            juce::Random random(4);
            while (!stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample(ch, i, random.nextFloat() - 0.5f);

                const juce::ScopedLock lock(processor.getCallbackLock());
                processor.processBlock(buffer, midi);
            }
        });

    // Let the queue fill before the first tick.
    while (processor.rightChannelCollector.countReadyBlocks() < blockFifoUsableDepth)
        std::this_thread::yield();

    for (int tick = 0; tick < 20; ++tick)
        display.timerCallback();

    stop = true;
    audio.join();
    EXPECT_FALSE(display.spectrumPath.isEmpty());
}
