#pragma once

#include "PluginProcessor.h"
#include "ResponseCurveComponent.h"
#include "RotarySliderWithLabels.h"

#include <vector>

// The plugin's window: the response display over three columns of knobs, low cut, peak, high cut.
class _7VornAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit _7VornAudioProcessorEditor(_7VornAudioProcessor& processorToEdit);
    ~_7VornAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    std::vector<juce::Component*> listChildComponents();

private:
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // Declaration order matters: knobs before the attachments that bind them, so every
    // attachment is gone before its knob.
    // Hides AudioProcessorEditor::processor on purpose: the same object, as its own type.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wshadow-field")
    _7VornAudioProcessor& processor;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    RotarySliderWithLabels peakFreqKnob;
    RotarySliderWithLabels peakGainKnob;
    RotarySliderWithLabels peakQualityKnob;
    RotarySliderWithLabels lowCutFreqKnob;
    RotarySliderWithLabels highCutFreqKnob;
    RotarySliderWithLabels lowCutSlopeKnob;
    RotarySliderWithLabels highCutSlopeKnob;

    ResponseCurveComponent responseCurve;

    Attachment peakFreqAttachment;
    Attachment peakGainAttachment;
    Attachment peakQualityAttachment;
    Attachment lowCutFreqAttachment;
    Attachment highCutFreqAttachment;
    Attachment lowCutSlopeAttachment;
    Attachment highCutSlopeAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(_7VornAudioProcessorEditor)
};
