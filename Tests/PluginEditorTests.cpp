/*
 * Tests the editor that the processor creates: its fixed 600 × 600 size, the order, visibility and
 * rectangles of its eight children, and how the layout scales with other sizes. It also checks
 * each knob's range labels, knobs reading and writing parameters, and a few painted pixels. A
 * fixture owns a processor with a rate already set and hands out editors as unique_ptr. Tests
 * address children by index through Child, so that enum must match the order in which the editor
 * adds them.
 */
#include "PluginEditor.h"
#include "support/ColourMatch.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Children in the order the editor adds them, back to front.
enum Child
{
    peakFreq,
    peakGain,
    peakQuality,
    lowCutFreq,
    highCutFreq,
    lowCutSlope,
    highCutSlope,
    responseCurve,
    // This one is not a child: it is the count, 8, that the editor must have.
    numChildren
};

struct PluginEditorFixture : ::testing::Test
{
    PluginEditorFixture()
    {
        // The standalone wrapper gives the processor a rate before it asks for an editor.
        processor.setRateAndBufferSizeDetails(44100.0, 512);
    }

    // createEditor hands back a raw pointer that the caller owns. EXPECT is used rather than
    // ASSERT because ASSERT cannot be used in a function that returns a value, so a wrong type
    // yields an empty pointer.
    std::unique_ptr<_7VornAudioProcessorEditor> makeEditor()
    {
        auto* editor = dynamic_cast<_7VornAudioProcessorEditor*>(processor.createEditor());
        EXPECT_NE(editor, nullptr);
        return std::unique_ptr<_7VornAudioProcessorEditor>(editor);
    }

    juce::Rectangle<int> boundsOf(juce::Component& editor, Child child)
    {
        return editor.getChildComponent(child)->getBounds();
    }

    // Meant for the seven knob entries of Child.
    RotarySliderWithLabels& knob(juce::Component& editor, Child child)
    {
        return *dynamic_cast<RotarySliderWithLabels*>(editor.getChildComponent(child));
    }

    // Declared in the fixture, so it outlives every editor held in a test body, since those locals
    // are destroyed before the fixture is.
    _7VornAudioProcessor processor;
};
} // namespace

TEST_F(PluginEditorFixture, ProcessorCreatesTheEditorAtSixHundredSquare)
{
    EXPECT_TRUE(processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    ASSERT_NE(dynamic_cast<_7VornAudioProcessorEditor*>(editor.get()), nullptr);
    // createEditorIfNeeded registers the editor as the processor's active one.
    EXPECT_EQ(processor.getActiveEditor(), editor.get());
    EXPECT_EQ(editor->getWidth(), 600);
    EXPECT_EQ(editor->getHeight(), 600);
    EXPECT_FALSE(editor->isResizable());

    // As the wrapper does before it deletes the editor.
    processor.editorBeingDeleted(editor.get());
}

TEST_F(PluginEditorFixture, ChildrenTakeTheirRectanglesAtSixHundredSquare)
{
    const auto editor = makeEditor();

    const auto children = editor->listChildComponents();
    ASSERT_EQ(editor->getNumChildComponents(), numChildren);
    ASSERT_EQ(children.size(), static_cast<size_t>(numChildren));
    for (int i = 0; i < numChildren; ++i)
    {
        EXPECT_EQ(editor->getChildComponent(i), children[static_cast<size_t>(i)]) << i;
        EXPECT_TRUE(children[static_cast<size_t>(i)]->isVisible()) << i;
    }
    EXPECT_NE(dynamic_cast<ResponseCurveComponent*>(editor->getChildComponent(responseCurve)),
              nullptr);

    struct Expected
    {
        Child child;
        juce::Rectangle<int> bounds;
    };
    // At 600 × 600 there is a 270-pixel strip, a 5-pixel gap, then 325 rows for the knobs. The
    // columns are 198, 201 and 201 wide. Each cut column splits into 211 and 114, and the peak
    // column into 107, 109 and 109, all summing to 325.
    const Expected table[] = {
        {responseCurve, {0, 0, 600, 270}},   {lowCutFreq, {0, 275, 198, 211}},
        {lowCutSlope, {0, 486, 198, 114}},   {peakFreq, {198, 275, 201, 107}},
        {peakGain, {198, 382, 201, 109}},    {peakQuality, {198, 491, 201, 109}},
        {highCutFreq, {399, 275, 201, 211}}, {highCutSlope, {399, 486, 201, 114}},
    };
    for (const auto& row : table)
        EXPECT_EQ(boundsOf(*editor, row.child), row.bounds) << row.child;
}

TEST_F(PluginEditorFixture, LayoutScalesColumnsAndKnobsWithTheEditorSize)
{
    struct Case
    {
        int width, height;
        int strip;
        int lowCutWidth, peakWidth, highCutWidth;
        int frequencyHeight, slopeHeight;
        int peakHeights[3];
    };
    // The strip is 45% of the height rounded down (500 gives 225, 8 gives 3, 10 gives 4). The low
    // cut column takes 33% of the width and the other two split the rest, with the peak column
    // taking the odd pixel (at 100: 33, 34, 33). The rows below the gap split about 65 to 35
    // between the frequency and slope knobs (270 gives 175 and 95).
    const Case cases[] = {
        {.width = 800,
         .height = 500,
         .strip = 225,
         .lowCutWidth = 264,
         .peakWidth = 268,
         .highCutWidth = 268,
         .frequencyHeight = 175,
         .slopeHeight = 95,
         .peakHeights = {89, 90, 91}},
        {.width = 100,
         .height = 100,
         .strip = 45,
         .lowCutWidth = 33,
         .peakWidth = 34,
         .highCutWidth = 33,
         .frequencyHeight = 32,
         .slopeHeight = 18,
         .peakHeights = {16, 17, 17}},
        // Nothing left below the strip and the gap.
        {.width = 300,
         .height = 8,
         .strip = 3,
         .lowCutWidth = 99,
         .peakWidth = 101,
         .highCutWidth = 100,
         .frequencyHeight = 0,
         .slopeHeight = 0,
         .peakHeights = {0, 0, 0}},
        {.width = 300,
         .height = 10,
         .strip = 4,
         .lowCutWidth = 99,
         .peakWidth = 101,
         .highCutWidth = 100,
         .frequencyHeight = 0,
         .slopeHeight = 1,
         .peakHeights = {0, 0, 1}},
    };

    const auto editor = makeEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height));
        editor->setSize(c.width, c.height);

        EXPECT_EQ(boundsOf(*editor, responseCurve), juce::Rectangle<int>(0, 0, c.width, c.strip));

        // Knobs start 5 pixels below the strip but never below the editor's bottom edge, so at
        // height 8 the top is 8 and every knob has zero height.
        const auto top = juce::jmin(c.height, c.strip + 5);
        const auto lowX = 0;
        const auto peakX = c.lowCutWidth;
        const auto highX = c.lowCutWidth + c.peakWidth;
        // The three columns must tile the width exactly.
        EXPECT_EQ(c.width, c.lowCutWidth + c.peakWidth + c.highCutWidth);

        EXPECT_EQ(boundsOf(*editor, lowCutFreq),
                  juce::Rectangle<int>(lowX, top, c.lowCutWidth, c.frequencyHeight));
        EXPECT_EQ(
            boundsOf(*editor, lowCutSlope),
            juce::Rectangle<int>(lowX, top + c.frequencyHeight, c.lowCutWidth, c.slopeHeight));
        EXPECT_EQ(boundsOf(*editor, highCutFreq),
                  juce::Rectangle<int>(highX, top, c.highCutWidth, c.frequencyHeight));
        EXPECT_EQ(
            boundsOf(*editor, highCutSlope),
            juce::Rectangle<int>(highX, top + c.frequencyHeight, c.highCutWidth, c.slopeHeight));

        // The three peak knobs stack with no gap, each one starting where the one above it ends.
        auto y = top;
        const Child peakKnobs[] = {peakFreq, peakGain, peakQuality};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(boundsOf(*editor, peakKnobs[i]),
                      juce::Rectangle<int>(peakX, y, c.peakWidth, c.peakHeights[i]));
            y += c.peakHeights[i];
        }
    }
}

TEST_F(PluginEditorFixture, EveryKnobCarriesItsTwoRangeLabels)
{
    struct Expected
    {
        Child child;
        const char* start;
        const char* end;
    };
    // Each knob carries exactly two labels, at positions 0 and 1, the two ends of its sweep.
    const Expected table[] = {
        {peakFreq, "20Hz", "20kHz"},   {peakGain, "-24dB", "+24dB"},   {peakQuality, "0.1", "10.0"},
        {lowCutFreq, "20Hz", "20kHz"}, {highCutFreq, "20Hz", "20kHz"}, {lowCutSlope, "12", "48"},
        {highCutSlope, "12", "48"},
    };

    const auto editor = makeEditor();
    for (const auto& row : table)
    {
        const auto& labels = knob(*editor, row.child).rangeLabels;
        ASSERT_EQ(labels.size(), 2) << row.child;
        EXPECT_EQ(labels[0].position, 0.0f);
        EXPECT_EQ(labels[0].text, juce::String(row.start));
        EXPECT_EQ(labels[1].position, 1.0f);
        EXPECT_EQ(labels[1].text, juce::String(row.end));
    }
}

TEST_F(PluginEditorFixture, KnobsFollowAndSetTheirParameters)
{
    auto* gain = processor.parameterState.getParameter(ParameterIds::peakGain);
    auto* slope = processor.parameterState.getParameter(ParameterIds::highCutSlope);
    // These parameters are set before the editor exists, so the knobs must take the current values
    // when they are created; high cut slope index 2 shows as 36 dB.
    gain->setValueNotifyingHost(gain->convertTo0to1(-7.5f));
    slope->setValueNotifyingHost(slope->convertTo0to1(2.0f));

    {
        const auto editor = makeEditor();
        EXPECT_DOUBLE_EQ(knob(*editor, peakGain).getValue(), -7.5);
        EXPECT_EQ(knob(*editor, peakGain).getValueText(), juce::String("-7.5 dB"));
        EXPECT_EQ(knob(*editor, highCutSlope).getValueText(), juce::String("36 db/Oct"));
        EXPECT_DOUBLE_EQ(knob(*editor, lowCutFreq).getMinimum(), 20.0);
        EXPECT_DOUBLE_EQ(knob(*editor, lowCutFreq).getMaximum(), 20000.0);

        // A synchronous notification writes the knob's value straight through to the parameter
        // before the next check reads it.
        knob(*editor, peakFreq).setValue(1200.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ(
            processor.parameterState.getRawParameterValue(ParameterIds::peakFreq)->load(), 1200.0f);
    }

    // Closing the editor leaves every value where it was.
    EXPECT_FLOAT_EQ(processor.parameterState.getRawParameterValue(ParameterIds::peakGain)->load(),
                    -7.5f);
    EXPECT_FLOAT_EQ(processor.parameterState.getRawParameterValue(ParameterIds::peakFreq)->load(),
                    1200.0f);
}

TEST_F(PluginEditorFixture, PaintsWhiteSmokeAroundTheKnobsAndTheDisplayAbove)
{
    const auto editor = makeEditor();
    // The pixel positions below are in the 600 × 600 layout: y 272 falls inside the gap between
    // 270 and 275, and (2, 590) falls inside the low cut slope column.
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());

    const auto shows = [&image](int x, int y, juce::Colour colour)
    { return isNear(image.getPixelAt(x, y), colour, 2); };

    EXPECT_TRUE(shows(300, 272, juce::Colours::whitesmoke)); // the gap
    EXPECT_TRUE(shows(2, 590, juce::Colours::whitesmoke));   // beside a dial
    EXPECT_TRUE(shows(300, 50, juce::Colours::black));       // the display
    EXPECT_TRUE(shows(300, 139, juce::Colours::white));      // flat curve
    // Peak Gain at 0 dB, the middle of its range: the needle of the dial (258, 384, 81, 81)
    // points straight up.
    EXPECT_TRUE(shows(298, 392, juce::Colours::darkviolet));
}
