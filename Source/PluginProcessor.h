#pragma once

#include "ChannelSampleCollector.h"
#include "FarMoves.h"
#include "FilterDesign.h"
#include "FilterSettings.h"
#include "RunawayGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

class _7VornAudioProcessor : public juce::AudioProcessor
{
public:
    _7VornAudioProcessor();
    ~_7VornAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

    // Redesigns every coefficient of both chains from the current settings, and starts a filter
    // whose settings moved far since the last design from rest; designs nothing while the
    // processor has no usable sample rate. The caller must make sure no block is being processed
    // at the same time.
    void refreshFilters();

    juce::AudioProcessorValueTreeState parameterState;

    // The filtered right channel, cut into blocks for the spectrum display.
    ChannelSampleCollector<juce::AudioBuffer<float>> rightChannelCollector{1};

    ChannelChain leftFilterChain;
    ChannelChain rightFilterChain;

private:
    void applyPeakSettings(const FilterSettings& settings);
    void applyLowCutSettings(const FilterSettings& settings);
    void applyHighCutSettings(const FilterSettings& settings);
    void restFarMovedFilters(const FarMoves& moves);
    void keepParametersMissingFrom(juce::ValueTree& tree);
    void filterChannel(ChannelChain& chain, RunawayGuard& guard, juce::AudioBuffer<float>& buffer,
                       int channel) noexcept;

    // What the chains were last designed from, to tell how far the next design moves them.
    std::optional<FilterSettings> designedSettings;

    // One per chain: each follows its own channel's input.
    RunawayGuard leftGuard;
    RunawayGuard rightGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(_7VornAudioProcessor)
};
