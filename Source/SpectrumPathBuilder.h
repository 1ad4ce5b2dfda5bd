#pragma once

#include "BlockFifo.h"
#include "ResponseDisplayAxes.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

// Turns a frame of levels in decibels into a path over a plot area: frequency on a log axis from
// 20 Hz at the left edge to 20 kHz at the right, level from the floor at the bottom edge to 0 dB at
// the top. Nothing is clamped, so bins outside that range land outside the area.
template <typename PathType>
class SpectrumPathBuilder
{
public:
    SpectrumPathBuilder() = default;

    // Uses bin 0 for the start point and every odd bin below fftLength / 2 after it. A bin whose
    // level maps to no finite y is left out; a non-finite bin 0 starts the path on the bottom edge.
    // With a bin width of 0 or less, or a floor of 0, there is no axis to map onto and nothing is
    // queued.
    void buildPath(const std::vector<float>& frame, juce::Rectangle<float> area, int fftLength,
                   float binWidth, float floor)
    {
        if (!(binWidth > 0.0f) || floor == 0.0f)
            return;

        const auto left = area.getX();
        const auto top = area.getY();
        const auto bottom = area.getBottom();
        const auto width = area.getWidth();

        // A frame shorter than the FFT promises is read only as far as it goes.
        const auto numBins = juce::jmin(fftLength / 2, static_cast<int>(frame.size()));

        PathType path;
        path.preallocateSpace(3 * juce::jmax(0, static_cast<int>(width)));

        const auto levelToPathY = [bottom, top, floor](float level)
        {
            return juce::jmap<float>(level, floor, ResponseDisplayAxes::spectrumCeilingDecibels,
                                     bottom, top);
        };

        const auto startY = numBins > 0 ? levelToPathY(frame[0]) : bottom;
        path.startNewSubPath(left, std::isfinite(startY) ? startY : bottom);

        for (int bin = 1; bin < numBins; bin += 2)
        {
            const auto y = levelToPathY(frame[static_cast<size_t>(bin)]);
            if (!std::isfinite(y))
                continue;

            const auto frequency = static_cast<float>(bin) * binWidth;
            const auto proportion = juce::mapFromLog10<float>(
                frequency, ResponseDisplayAxes::minFrequency, ResponseDisplayAxes::maxFrequency);
            // Whole-unit x offsets: neighbouring high bins share a column.
            const auto x = left + std::floor(proportion * width);
            path.lineTo(x, y);
        }

        pathQueue.pushBlock(path);
    }

    int getNumPathsReady() const noexcept { return pathQueue.getNumReadyBlocks(); }

    bool popPath(PathType& destination) { return pathQueue.pullBlock(destination); }

private:
    BlockFifo<PathType> pathQueue;

    JUCE_DECLARE_NON_COPYABLE(SpectrumPathBuilder)
};
