#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

// Rendering rounds and blends: a pixel counts as a colour when every channel lies within the
// tolerance of it.
inline bool isNear(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    return std::abs(actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs(actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs(actual.getBlue() - expected.getBlue()) <= tolerance;
}
