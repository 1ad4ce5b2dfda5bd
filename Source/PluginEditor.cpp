/*
 * Builds the plugin window: seven labelled rotary knobs, each bound to its parameter by a slider
 * attachment, and the response curve display. The constructor resolves each knob's parameter by
 * ID, labels the ends of each range and shows every listed child. resized then cuts the bounds
 * into a top strip for the curve and three knob columns.
 */
#include "PluginEditor.h"

namespace
{
// The ID must be registered in the layout, since the pointer is dereferenced after a debug-only
// assert.
juce::RangedAudioParameter& parameterFor(_7VornAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.parameterState.getParameter(id);
    jassert(parameter != nullptr);
    return *parameter;
}
} // namespace

// The knobs and attachments read the processor member, which is declared first and so is already
// bound when they are built.
_7VornAudioProcessorEditor::_7VornAudioProcessorEditor(_7VornAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor(&processorToEdit), processor(processorToEdit),
      peakFreqKnob(parameterFor(processor, ParameterIds::peakFreq), "Hz"),
      peakGainKnob(parameterFor(processor, ParameterIds::peakGain), "dB"),
      peakQualityKnob(parameterFor(processor, ParameterIds::peakQuality), ""),
      lowCutFreqKnob(parameterFor(processor, ParameterIds::lowCutFreq), "Hz"),
      highCutFreqKnob(parameterFor(processor, ParameterIds::highCutFreq), "Hz"),
      lowCutSlopeKnob(parameterFor(processor, ParameterIds::lowCutSlope), "dB/Oct"),
      highCutSlopeKnob(parameterFor(processor, ParameterIds::highCutSlope), "dB/Oct"),
      responseCurve(processor),
      peakFreqAttachment(processor.parameterState, ParameterIds::peakFreq, peakFreqKnob),
      peakGainAttachment(processor.parameterState, ParameterIds::peakGain, peakGainKnob),
      peakQualityAttachment(processor.parameterState, ParameterIds::peakQuality, peakQualityKnob),
      lowCutFreqAttachment(processor.parameterState, ParameterIds::lowCutFreq, lowCutFreqKnob),
      highCutFreqAttachment(processor.parameterState, ParameterIds::highCutFreq, highCutFreqKnob),
      lowCutSlopeAttachment(processor.parameterState, ParameterIds::lowCutSlope, lowCutSlopeKnob),
      highCutSlopeAttachment(processor.parameterState, ParameterIds::highCutSlope, highCutSlopeKnob)
{
    // Label positions are normalised slider proportions, where 0 is the range's start and 1 its
    // end.
    peakFreqKnob.rangeLabels.add({0.0f, "20Hz"});
    peakFreqKnob.rangeLabels.add({1.0f, "20kHz"});
    peakGainKnob.rangeLabels.add({0.0f, "-24dB"});
    peakGainKnob.rangeLabels.add({1.0f, "+24dB"});
    peakQualityKnob.rangeLabels.add({0.0f, "0.1"});
    peakQualityKnob.rangeLabels.add({1.0f, "10.0"});
    lowCutFreqKnob.rangeLabels.add({0.0f, "20Hz"});
    lowCutFreqKnob.rangeLabels.add({1.0f, "20kHz"});
    highCutFreqKnob.rangeLabels.add({0.0f, "20Hz"});
    highCutFreqKnob.rangeLabels.add({1.0f, "20kHz"});
    lowCutSlopeKnob.rangeLabels.add({0.0f, "12"});
    lowCutSlopeKnob.rangeLabels.add({1.0f, "48"});
    highCutSlopeKnob.rangeLabels.add({0.0f, "12"});
    highCutSlopeKnob.rangeLabels.add({1.0f, "48"});

    for (auto* child : listChildComponents())
        addAndMakeVisible(child);

    setSize(600, 600);
}

_7VornAudioProcessorEditor::~_7VornAudioProcessorEditor() {}

void _7VornAudioProcessorEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colours::whitesmoke); }

void _7VornAudioProcessorEditor::resized()
{
    // For the 600 by 600 window, the curve takes the top 270 pixels and a 5-pixel gap follows,
    // leaving 325. The low cut column is 198 wide, and the high cut and peak columns get 201 each.
    auto area = getLocalBounds();

    // 0.45f sits just below 0.45 and 0.33/0.65 just above their decimals; none of the
    // truncations below carries across an integer for sizes up to a million pixels.
    const auto stripHeight = static_cast<int>(static_cast<float>(area.getHeight()) * 0.45f);
    responseCurve.setBounds(area.removeFromTop(stripHeight));
    area.removeFromTop(5);

    auto lowCutColumn =
        area.removeFromLeft(static_cast<int>(static_cast<double>(area.getWidth()) * 0.33));
    // Half of what remains after the low cut column, so the high cut and peak columns differ by a
    // pixel at most.
    auto highCutColumn =
        area.removeFromRight(static_cast<int>(static_cast<double>(area.getWidth()) * 0.5));

    // The argument is evaluated before removeFromTop runs, so the column's full height is read:
    // 325 gives 211, leaving 114 for the slope knob.
    const auto cutFrequencyHeight = [](const juce::Rectangle<int>& column)
    { return static_cast<int>(static_cast<double>(column.getHeight()) * 0.65); };

    lowCutFreqKnob.setBounds(lowCutColumn.removeFromTop(cutFrequencyHeight(lowCutColumn)));
    lowCutSlopeKnob.setBounds(lowCutColumn);

    highCutFreqKnob.setBounds(highCutColumn.removeFromTop(cutFrequencyHeight(highCutColumn)));
    highCutSlopeKnob.setBounds(highCutColumn);

    // The peak column is split top to bottom: 107 of 325 pixels for frequency, half of the
    // remaining 218 (109) for gain, and the last 109 for Q.
    peakFreqKnob.setBounds(
        area.removeFromTop(static_cast<int>(static_cast<double>(area.getHeight()) * 0.33)));
    peakGainKnob.setBounds(
        area.removeFromTop(static_cast<int>(static_cast<double>(area.getHeight()) * 0.5)));
    peakQualityKnob.setBounds(area);
}

// addAndMakeVisible puts each child in front of the ones before it, so this order is the
// children's z-order.
std::vector<juce::Component*> _7VornAudioProcessorEditor::listChildComponents()
{
    return {&peakFreqKnob,    &peakGainKnob,    &peakQualityKnob,  &lowCutFreqKnob,
            &highCutFreqKnob, &lowCutSlopeKnob, &highCutSlopeKnob, &responseCurve};
}
