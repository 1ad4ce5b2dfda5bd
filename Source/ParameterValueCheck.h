#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Readies a restored tree for juce::AudioProcessorValueTreeState::replaceState, which sets every
// parameter from the "value" of the child whose "id" names it. Returns false, leaving the tree
// as it was, when such a value is not a finite number: the parameter and every filter designed
// from it would become NaN. Otherwise clamps each value outside its parameter's range to the
// range, which JUCE would do as well, but only after asserting. Values are judged as the double
// that juce::var gives, before JUCE narrows them to float, so a finite value beyond float's range
// is clamped rather than turned infinite.
bool conformParameterValues(juce::ValueTree& state,
                            const juce::AudioProcessorValueTreeState& parameters);
