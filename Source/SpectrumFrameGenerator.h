#pragma once

#include "BlockFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>

// Turns the first FFT length samples of a buffer's channel 0 into a frame of levels in decibels,
// one per bin below half the sample rate, and queues it. A full-scale sine centred on a bin reads
// about 0 dB there: the window is normalised to unit mean and the magnitudes are divided by the
// number of bins, which cancels the transform's gain.
template <typename FrameType>
class SpectrumFrameGenerator
{
public:
    SpectrumFrameGenerator() = default;

    // Allocates everything the frames need, so computeFrame only reuses storage.
    void setOrder(int newOrder)
    {
        order = newOrder;
        const auto fftLength = getFftLength();

        fft = std::make_unique<juce::dsp::FFT>(order);
        window = std::make_unique<juce::dsp::WindowingFunction<float>>(
            static_cast<size_t>(fftLength), juce::dsp::WindowingFunction<float>::blackmanHarris,
            true, 0.0f);

        frameBuffer.clear();
        frameBuffer.resize(static_cast<size_t>(fftLength) * 2, 0.0f);

        frameQueue.resizeBlocks(frameBuffer.size());
    }

    // Reads at most FFT length samples of channel 0; whatever the buffer lacks counts as silence.
    // A frame that finds the queue full is dropped.
    void computeFrame(const juce::AudioBuffer<float>& buffer, float floor)
    {
        if (fft == nullptr || window == nullptr)
        {
            jassertfalse; // setOrder must come first
            return;
        }

        const auto fftLength = getFftLength();
        std::fill(frameBuffer.begin(), frameBuffer.end(), 0.0f);

        if (buffer.getNumChannels() > 0)
        {
            const auto numToCopy = juce::jmin(fftLength, buffer.getNumSamples());
            const auto* samples = buffer.getReadPointer(0);
            std::copy(samples, samples + numToCopy, frameBuffer.begin());
        }

        window->multiplyWithWindowingTable(frameBuffer.data(), static_cast<size_t>(fftLength));
        fft->performFrequencyOnlyForwardTransform(frameBuffer.data(), false);

        const auto numBins = fftLength / 2;
        const auto binCount = static_cast<float>(numBins);
        const auto binsEnd = frameBuffer.begin() + numBins;

        std::transform(frameBuffer.begin(), binsEnd, frameBuffer.begin(),
                       [binCount](float magnitude) { return magnitude / binCount; });
        std::transform(frameBuffer.begin(), binsEnd, frameBuffer.begin(),
                       [floor](float gain) { return juce::Decibels::gainToDecibels(gain, floor); });

        frameQueue.pushBlock(frameBuffer);
    }

    int getNumFramesReady() const noexcept { return frameQueue.getNumReadyBlocks(); }

    bool popFrame(FrameType& destination) { return frameQueue.pullBlock(destination); }

    int getFftLength() const noexcept { return 1 << order; }

private:
    int order = 0;
    FrameType frameBuffer;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    BlockFifo<FrameType> frameQueue;

    JUCE_DECLARE_NON_COPYABLE(SpectrumFrameGenerator)
};
