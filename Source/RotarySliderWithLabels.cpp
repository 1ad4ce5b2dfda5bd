/*
 * Draws rotary knobs whose needle and range labels share one clockwise travel of 270 degrees. The
 * knob's paint finds a square dial area and a linear position, then passes both to the
 * look-and-feel's drawRotarySlider. That function draws the disc, the needle and the value box,
 * asking the knob back for its font height and value text. After that, paint places each range
 * label outside the dial at the angle its position maps to, using the same two angle helpers.
 */
#include "RotarySliderWithLabels.h"

namespace
{
// The travel runs clockwise from lower left over the top to lower right.
float dialStartAngle() noexcept { return juce::degreesToRadians(225.0f); }
float dialEndAngle() noexcept
{
    // The extra full turn makes the end 495 degrees, above the start of 225. The assertion in
    // drawRotarySlider needs this, and jmap then sweeps over the top rather than back through the
    // bottom.
    return juce::degreesToRadians(135.0f) + juce::MathConstants<float>::twoPi;
}
} // namespace

void LookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                   float sliderPosProportional, float rotaryStartAngle,
                                   float rotaryEndAngle, juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int>(x, y, width, height).toFloat();

    g.setColour(juce::Colours::white);
    g.fillEllipse(bounds);

    g.setColour(juce::Colours::darkviolet);
    g.drawEllipse(bounds, 1.0f);

    auto* knob = dynamic_cast<RotarySliderWithLabels*>(&slider);
    if (knob == nullptr)
        return;

    const auto centre = bounds.getCentre();
    const auto fontHeight = knob->getLabelFontHeight();

    // Edges in this order so that a dial too small for a needle gives zero height, not a
    // needle pointing backwards.
    juce::Rectangle<float> needle;
    needle.setLeft(centre.getX() - 2.0f);
    needle.setRight(centre.getX() + 2.0f);
    needle.setTop(bounds.getY());
    // With a font height of 14, the needle stops 21 pixels above the centre, leaving room for the
    // value box.
    needle.setBottom(static_cast<float>(static_cast<double>(centre.getY()) -
                                        static_cast<double>(fontHeight) * 1.5));

    juce::Path needlePath;
    needlePath.addRoundedRectangle(needle, 2.0f);

    jassert(rotaryStartAngle < rotaryEndAngle);
    // With the angles from paint, position 0.5 maps to 360 degrees, so the needle points straight
    // up.
    const auto angle =
        juce::jmap(sliderPosProportional, 0.0f, 1.0f, rotaryStartAngle, rotaryEndAngle);
    needlePath.applyTransform(juce::AffineTransform().rotated(angle, centre.getX(), centre.getY()));
    g.fillPath(needlePath);

    g.setFont(static_cast<float>(fontHeight));
    const auto text = knob->getValueText();
    juce::Rectangle<float> valueBox;
    valueBox.setSize(static_cast<float>(g.getCurrentFont().getStringWidth(text) + 4),
                     static_cast<float>(fontHeight + 2));
    // The box is the text width plus 4 and the font height plus 2, and it covers the needle's
    // base.
    valueBox.setCentre(centre);

    g.setColour(juce::Colours::black);
    g.fillRect(valueBox);

    g.setColour(juce::Colours::red);
    g.drawFittedText(text, valueBox.toNearestInt(), juce::Justification::centred, 1);
}

RotarySliderWithLabels::RotarySliderWithLabels(juce::RangedAudioParameter& parameterToShow,
                                               const juce::String& unitSuffixToShow)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      parameter(&parameterToShow), unitSuffix(unitSuffixToShow)
{
    // Every knob draws through its own look-and-feel instance, which the destructor detaches
    // again.
    setLookAndFeel(&dialLookAndFeel);
}

RotarySliderWithLabels::~RotarySliderWithLabels()
{
    // The look-and-feel member dies before the slider base lets go of it.
    setLookAndFeel(nullptr);
}

void RotarySliderWithLabels::paint(juce::Graphics& g)
{
    const auto startAngle = dialStartAngle();
    const auto endAngle = dialEndAngle();

    const auto dial = getDialArea();
    const auto range = getRange();

    // Linear in the value: the needle ignores the skew that dragging uses.
    const auto position =
        static_cast<float>(juce::jmap(getValue(), range.getStart(), range.getEnd(), 0.0, 1.0));

    // The dial area, not the full bounds, is passed on, so the value box and needle fit inside the
    // square above the labels.
    getLookAndFeel().drawRotarySlider(g, dial.getX(), dial.getY(), dial.getWidth(),
                                      dial.getHeight(), position, startAngle, endAngle, *this);

    const auto centre = dial.toFloat().getCentre();
    const auto radius = static_cast<float>(dial.getWidth()) * 0.5f;
    const auto fontHeight = static_cast<float>(getLabelFontHeight());

    g.setColour(juce::Colours::red);
    g.setFont(fontHeight);

    for (const auto& label : rangeLabels)
    {
        jassert(0.0f <= label.position);
        jassert(label.position <= 1.0f);

        const auto angle = juce::jmap(label.position, 0.0f, 1.0f, startAngle, endAngle);
        const auto anchor =
            centre.getPointOnCircumference(radius + fontHeight * 0.5f + 1.0f, angle);

        juce::Rectangle<float> box;
        box.setSize(static_cast<float>(g.getCurrentFont().getStringWidth(label.text)), fontHeight);
        box.setCentre(anchor);
        // Once centred on the circle, each label moves down one font height.
        box.setY(box.getY() + fontHeight);

        g.drawFittedText(label.text, box.toNearestInt(), juce::Justification::centred, 1);
    }
}

juce::Rectangle<int> RotarySliderWithLabels::getDialArea() const
{
    const auto bounds = getLocalBounds();
    // Two font heights are kept free for the labels. For example, a 100 by 120 knob gets a
    // 72-pixel dial, centred across and placed 2 pixels from the top.
    const auto side = juce::jmin(bounds.getWidth(), bounds.getHeight()) - getLabelFontHeight() * 2;

    juce::Rectangle<int> dial;
    dial.setSize(side, side);
    dial.setCentre(bounds.getCentreX(), 0);
    dial.setY(2);
    return dial;
}

juce::String RotarySliderWithLabels::getValueText() const
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
        return choice->getCurrentChoiceName();

    juce::String text;
    auto scaled = false;

    if (dynamic_cast<juce::AudioParameterFloat*>(parameter) != nullptr)
    {
        auto value = static_cast<float>(getValue());
        // Values above 999 are shown in thousands with two decimals, and a k goes before the
        // suffix. For example, 1500 with suffix Hz reads 1.50 kHz. A choice parameter returns its
        // name above and never gets the suffix.
        if (value > 999.0f)
        {
            value /= 1000.0f;
            scaled = true;
        }
        text = juce::String(value, scaled ? 2 : 0, false);
    }
    else
    {
        jassertfalse; // only float and choice parameters have a value text
    }

    if (unitSuffix.isNotEmpty())
    {
        text << " ";
        if (scaled)
            text << "k";
        text << unitSuffix;
    }

    return text;
}
