/*
 * Pins down what a host sees of the processor apart from its filtering: which one-bus layouts
 * checkBusesLayoutSupported accepts, and the names, stereo layouts, MIDI flags, tail and program
 * behaviour of a fresh instance. It also checks that processors made by createPluginFilter keep
 * separate parameter state.
 */
#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <memory>

// Only matched mono-to-mono or stereo-to-stereo pairs pass; a disabled side, a mismatch or any
// other channel set is refused.
TEST(ProcessorBuses, LayoutRule)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();
    const struct
    {
        juce::AudioChannelSet output, input;
        bool accepted;
    } cases[] = {
        {stereo, stereo, true},
        {mono, mono, true},
        {stereo, mono, false},
        {mono, stereo, false},
        {stereo, none, false},
        {mono, none, false},
        {juce::AudioChannelSet::createLCR(), juce::AudioChannelSet::createLCR(), false},
        {juce::AudioChannelSet::quadraphonic(), stereo, false},
        {none, none, false},
        {none, stereo, false},
    };

    // One instance answers every row, since each layout is only checked, never applied.
    _7VornAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.output.getDescription() + " out, " + c.input.getDescription() + " in");
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(c.output);
        layout.inputBuses.add(c.input);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted);
    }

    // This layout has an output bus and no input bus at all, unlike the rows above, whose input
    // bus is present but disabled.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add(stereo);
    EXPECT_FALSE(processor.checkBusesLayoutSupported(noInputBus));
}

TEST(ProcessorBasics, FreshProcessor)
{
    _7VornAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Pelmora");
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ(processor.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.getBus(true, 0)->isEnabled());
    EXPECT_TRUE(processor.getBus(false, 0)->isEnabled());

    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    // Selecting program 3 of a single-program processor and renaming program 0 must both leave it
    // unchanged; program names read back empty, even out of range.
    processor.setCurrentProgram(3);
    processor.changeProgramName(0, "renamed");
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getProgramName(5), "");

    // MIDI passes untouched.
    prepareProcessor(processor, 44100.0, 64);
    // A silent block carrying one note-on at sample 3 must come back with that event still in the
    // MIDI buffer.
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    processor.processBlock(buffer, midi);
    EXPECT_EQ(midi.getNumEvents(), 1);
}

TEST(ProcessorBasics, FactoryMakesIndependentProcessors)
{
    std::unique_ptr<juce::AudioProcessor> first(createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> second(createPluginFilter());
    // A reference dynamic_cast throws std::bad_cast if the factory built some other processor
    // type.
    auto& a = dynamic_cast<_7VornAudioProcessor&>(*first);
    auto& b = dynamic_cast<_7VornAudioProcessor&>(*second);
    // Setting 6 dB on the first processor must leave the second at 0 dB, so the two share no
    // parameter state.
    setParameter(a, ParameterIds::peakGain, 6.0f);
    EXPECT_EQ(parameterValue(b, ParameterIds::peakGain), 0.0f);
}
