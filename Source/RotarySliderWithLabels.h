#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A text printed around a knob's dial: position 0 is the start of the travel, 1 its end.
struct RangeLabel
{
    float position{0.0f};
    juce::String text;
};

// Draws the dial of every RotarySliderWithLabels: white disc, violet needle, value in a black box.
// Other sliders get the disc and its outline only.
struct LookAndFeel : juce::LookAndFeel_V4
{
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                          juce::Slider& slider) override;
};

// A rotary knob for one float or choice parameter that draws its own dial, value and range labels.
struct RotarySliderWithLabels : juce::Slider
{
    RotarySliderWithLabels(juce::RangedAudioParameter& parameterToShow,
                           const juce::String& unitSuffixToShow);
    ~RotarySliderWithLabels() override;

    void paint(juce::Graphics& g) override;

    juce::Rectangle<int> getDialArea() const;
    juce::String getValueText() const;
    int getLabelFontHeight() const noexcept { return 14; }

    juce::Array<RangeLabel> rangeLabels;

private:
    ::LookAndFeel dialLookAndFeel;
    juce::RangedAudioParameter* parameter;
    juce::String unitSuffix;

    JUCE_DECLARE_NON_COPYABLE(RotarySliderWithLabels)
};
