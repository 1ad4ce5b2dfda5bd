#include "RotarySliderWithLabels.h"
#include "support/ColourMatch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
bool isRedText(juce::Colour c)
{
    return c.getRed() > 128 && c.getGreen() < 100 && c.getBlue() < 100;
}

juce::AudioParameterFloat makeFloatParameter()
{
    return {juce::ParameterID{"float", 1}, "float", juce::NormalisableRange<float>(-1.0f, 1.0f),
            0.0f};
}

juce::Image paintKnob(RotarySliderWithLabels& knob)
{
    juce::Image image(juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    juce::Graphics g(image);
    knob.paint(g);
    return image;
}

// The pixel at a distance from a centre in a direction measured clockwise from 12 o'clock.
juce::Colour pixelAt(const juce::Image& image, juce::Point<float> centre, float distance,
                     float degrees)
{
    const auto radians = juce::degreesToRadians(degrees);
    const auto x = centre.x + distance * std::sin(radians);
    const auto y = centre.y - distance * std::cos(radians);
    return image.getPixelAt(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
}
} // namespace

TEST(RotarySliderWithLabels, DialAreaIsCentredSquareBelowTopMargin)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> dial;
    };
    const Case cases[] = {
        {201, 107, {61, 2, 79, 79}},
        {198, 211, {14, 2, 170, 170}},
    };

    auto parameter = makeFloatParameter();
    for (const auto& c : cases)
    {
        RotarySliderWithLabels knob(parameter, "Hz");
        knob.setSize(c.width, c.height);
        EXPECT_EQ(knob.getDialArea(), c.dial) << c.width << " x " << c.height;
    }
}

TEST(RotarySliderWithLabels, FloatValueTextUsesKiloFormAboveNineHundredNinetyNine)
{
    struct Case
    {
        double start, end, value;
        const char* suffix;
        const char* text;
    };
    const Case cases[] = {
        {20.0, 20000.0, 20.0, "Hz", "20 Hz"},
        {20.0, 20000.0, 999.0, "Hz", "999 Hz"},
        {20.0, 20000.0, 1000.0, "Hz", "1.00 kHz"},
        {20.0, 20000.0, 20000.0, "Hz", "20.00 kHz"},
        {20.0, 20000.0, 1500.0, "", "1.50"},
        {-24.0, 24.0, -3.5, "dB", "-3.5 dB"},
        {0.1, 10.0, 0.75, "", "0.75"},
        {0.1, 10.0, 1.0, "", "1"},
    };

    auto parameter = makeFloatParameter();
    for (const auto& c : cases)
    {
        RotarySliderWithLabels knob(parameter, c.suffix);
        knob.setRange(c.start, c.end);
        knob.setValue(c.value, juce::dontSendNotification);
        EXPECT_EQ(knob.getValueText(), juce::String(c.text)) << c.value;
    }
}

TEST(RotarySliderWithLabels, ChoiceValueTextIsTheChoiceNameAlone)
{
    juce::AudioParameterChoice parameter(juce::ParameterID{"choice", 1}, "choice",
                                         {"12 db/Oct", "24 db/Oct", "36 db/Oct", "48 db/Oct"}, 0);
    parameter = 2;

    RotarySliderWithLabels knob(parameter, "dB/Oct");
    knob.setRange(0.0, 3.0, 1.0);
    knob.setValue(2.0, juce::dontSendNotification);

    EXPECT_EQ(knob.getValueText(), juce::String("36 db/Oct"));
}

// The needle must point where the value lies linearly within the range, whatever the skew that
// dragging uses: checked on the rendered pixels, half-way out along the expected direction.
TEST(RotarySliderWithLabels, NeedlePointsAtTheValueAlongTheTravel)
{
    struct Case
    {
        double value;
        float degrees;
    };
    const Case cases[] = {
        {20.0, 225.0f},                               // start: lower left
        {10010.0, 360.0f},                            // middle of the values: straight up
        {20000.0, 495.0f},                            // end: lower right
        {750.0, 225.0f + 270.0f * 730.0f / 19980.0f}, // 9.86 degrees past the start
    };

    auto parameter = makeFloatParameter();
    for (const auto& c : cases)
    {
        RotarySliderWithLabels knob(parameter, "Hz");
        knob.setSize(300, 300);
        knob.setRange(20.0, 20000.0);
        knob.setSkewFactor(0.25);
        knob.setValue(c.value, juce::dontSendNotification);

        const auto image = paintKnob(knob);
        const juce::Point<float> centre{150.0f, 138.0f}; // dial (14, 2, 272, 272)

        for (const auto distance : {40.0f, 90.0f, 125.0f})
            EXPECT_TRUE(
                isNear(pixelAt(image, centre, distance, c.degrees), juce::Colours::darkviolet))
                << "value " << c.value << " distance " << distance;

        // Ten degrees either side is the white disc.
        for (const auto offset : {-10.0f, 10.0f})
            EXPECT_TRUE(
                isNear(pixelAt(image, centre, 90.0f, c.degrees + offset), juce::Colours::white))
                << "value " << c.value << " offset " << offset;
    }
}

TEST(RotarySliderWithLabels, SmallKnobShowsNoNeedle)
{
    auto parameter = makeFloatParameter();
    RotarySliderWithLabels knob(parameter, "");
    knob.setSize(70, 70); // dial side 42: its top edge lies below centre - 21
    knob.setRange(0.0, 1.0);
    knob.setValue(0.5, juce::dontSendNotification);

    const auto image = paintKnob(knob);
    const auto dial = knob.getDialArea();
    ASSERT_EQ(dial, juce::Rectangle<int>(14, 2, 42, 42));

    // Straight up from the value box to the outline, nothing but the white disc.
    for (int y = dial.getY() + 3; y < dial.getCentreY() - 9; ++y)
        EXPECT_TRUE(isNear(image.getPixelAt(dial.getCentreX(), y), juce::Colours::white)) << y;
}

TEST(RotarySliderWithLabels, ValueBoxIsBlackAtTheDialCentre)
{
    auto parameter = makeFloatParameter();
    RotarySliderWithLabels knob(parameter, "dB");
    knob.setSize(200, 200);
    knob.setRange(-24.0, 24.0);
    knob.setValue(0.0, juce::dontSendNotification);

    const auto image = paintKnob(knob);
    const auto centre = knob.getDialArea().getCentre();

    // The box is 16 high around the centre; its top and bottom rows carry no glyphs.
    EXPECT_TRUE(isNear(image.getPixelAt(centre.x, centre.y - 7), juce::Colours::black));
    EXPECT_TRUE(isNear(image.getPixelAt(centre.x, centre.y + 7), juce::Colours::black));
}

TEST(RotarySliderWithLabels, RangeLabelsAreDrawnJustOutsideTheDialEnds)
{
    auto parameter = makeFloatParameter();
    RotarySliderWithLabels knob(parameter, "Hz");
    knob.setSize(201, 107);
    knob.setRange(20.0, 20000.0);
    knob.setValue(750.0, juce::dontSendNotification);

    const auto countRedOutsideDial = [](const juce::Image& image, juce::Rectangle<int> region)
    {
        int count = 0;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                count += isRedText(image.getPixelAt(x, y)) ? 1 : 0;
        return count;
    };

    // Boxes of the labels at positions 0 and 1, anchored at (66.91, 75.09) and (134.09, 75.09)
    // and dropped by one font height: rows 82 to 96, around those columns.
    const juce::Rectangle<int> startLabel{37, 82, 60, 15};
    const juce::Rectangle<int> endLabel{104, 82, 60, 15};

    EXPECT_EQ(countRedOutsideDial(paintKnob(knob), startLabel), 0);
    EXPECT_EQ(countRedOutsideDial(paintKnob(knob), endLabel), 0);

    knob.rangeLabels.add({0.0f, "20Hz"});
    knob.rangeLabels.add({1.0f, "20kHz"});
    const auto image = paintKnob(knob);

    EXPECT_GT(countRedOutsideDial(image, startLabel), 10);
    EXPECT_GT(countRedOutsideDial(image, endLabel), 10);
    // Nothing above the labels' rows outside the dial's square.
    EXPECT_EQ(countRedOutsideDial(image, {0, 0, 40, 80}), 0);
    EXPECT_EQ(countRedOutsideDial(image, {161, 0, 40, 80}), 0);
}

TEST(RotarySliderWithLabels, PlainSliderGetsDiscAndOutlineOnly)
{
    ::LookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.5, juce::dontSendNotification);

    juce::Image image(juce::Image::ARGB, 100, 100, true);
    juce::Graphics g(image);
    lookAndFeel.drawRotarySlider(g, 10, 10, 80, 80, 0.5f, juce::degreesToRadians(225.0f),
                                 juce::degreesToRadians(495.0f), slider);

    EXPECT_TRUE(isNear(image.getPixelAt(50, 50), juce::Colours::white)); // no value box
    EXPECT_TRUE(isNear(image.getPixelAt(50, 25), juce::Colours::white)); // no needle
    // The 1-pixel outline straddles row 10: half violet over the white disc there.
    const auto outline = image.getPixelAt(50, 10);
    EXPECT_LT(outline.getGreen(), 160);
    EXPECT_GT(outline.getBlue(), outline.getGreen());
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0); // outside the disc
}
