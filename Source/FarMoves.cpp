/*
 * Decides, for each of the three filters, whether a change of settings between two designs is far
 * enough that the filter should start from rest, comparing frequencies in octaves after the same
 * clamping the designs apply.
 */
#include "FarMoves.h"

#include "FilterDesign.h"

#include <cmath>

namespace
{
// The distance in octaves is the same in either direction: 500 Hz to 2 kHz and 2 kHz to 500 Hz
// both give 2.
double octavesBetween(double a, double b) noexcept { return std::abs(std::log2(b / a)); }

bool frequencyMovedFar(float before, float after, double sampleRate) noexcept
{
    return octavesBetween(clampDesignFrequency(before, sampleRate),
                          clampDesignFrequency(after, sampleRate)) >= farFrequencyOctaves;
}
} // namespace

FarMoves findFarMoves(const FilterSettings& before, const FilterSettings& after,
                      double sampleRate) noexcept
{
    FarMoves moves;
    moves.lowCut = before.lowCutSlope != after.lowCutSlope ||
                   frequencyMovedFar(before.lowCutFrequency, after.lowCutFrequency, sampleRate);
    moves.highCut = before.highCutSlope != after.highCutSlope ||
                    frequencyMovedFar(before.highCutFrequency, after.highCutFrequency, sampleRate);
    // Gain is compared as a plain difference in dB, Q as a ratio: Q 1 to 4 gives log2(4) = 2,
    // which meets the threshold.
    moves.peak = frequencyMovedFar(before.peakFrequency, after.peakFrequency, sampleRate) ||
                 std::abs(after.peakGainDecibels - before.peakGainDecibels) >= farGainDecibels ||
                 octavesBetween(before.peakQ, after.peakQ) >= std::log2(farQualityRatio);
    return moves;
}
