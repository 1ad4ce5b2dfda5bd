#pragma once

#include "ChannelSampleCollector.h"
#include "FilterDesign.h"
#include "SpectrumFrameGenerator.h"
#include "SpectrumPathBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class _7VornAudioProcessor;

// The response display: grid, live spectrum of the right channel, and the magnitude response of
// the current settings, computed from a chain of its own that never touches audio.
struct ResponseCurveComponent : juce::Component,
                                juce::AudioProcessorParameter::Listener,
                                juce::Timer
{
    explicit ResponseCurveComponent(_7VornAudioProcessor& processorToShow);
    ~ResponseCurveComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    void timerCallback() override;

    void refreshDisplayChain();

    juce::Rectangle<int> getPlotFrame() const;
    juce::Rectangle<int> getPlotArea() const;

    // The magnitude response over the plot area, one point per pixel column up to the last one
    // below Nyquist; empty when the plot area has no column or the processor no sample rate.
    juce::Path buildResponseCurve() const;

    _7VornAudioProcessor& processor;
    juce::Atomic<bool> needsChainRefresh{false};
    ChannelChain displayChain;
    // The rate displayChain was designed for; 0 until the processor has had a usable one.
    double displayChainSampleRate = 0.0;
    juce::Image gridImage;
    ChannelSampleCollector<juce::AudioBuffer<float>>* sampleSource;
    juce::AudioBuffer<float> analysisBuffer;
    SpectrumFrameGenerator<std::vector<float>> spectrumFrames;
    SpectrumPathBuilder<juce::Path> spectrumPaths;
    juce::Path spectrumPath;

    static constexpr int fftOrder = 11;

private:
    void appendToAnalysisBuffer(const juce::AudioBuffer<float>& block) noexcept;

    JUCE_DECLARE_NON_COPYABLE(ResponseCurveComponent)
};
