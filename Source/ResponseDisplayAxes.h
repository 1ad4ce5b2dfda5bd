#pragma once

// The response display's axes, shared by its grid, its curve and its spectrum path, so the three
// always line up.
namespace ResponseDisplayAxes
{
// Frequency, on a log scale from the plot's left edge to its right edge.
inline constexpr float minFrequency = 20.0f;
inline constexpr float maxFrequency = 20000.0f;

// The curve's gain, from the plot's bottom edge to its top edge.
inline constexpr float minGainDecibels = -24.0f;
inline constexpr float maxGainDecibels = 24.0f;

// The spectrum's level spans as many decibels with full scale at the top edge, so a quiet signal
// still shows: its floor lies 24 dB below the curve's.
inline constexpr float spectrumCeilingDecibels = 0.0f;
inline constexpr float spectrumFloorDecibels =
    spectrumCeilingDecibels - (maxGainDecibels - minGainDecibels);

// The spectrum level on the same row as a gain of the curve.
constexpr float spectrumLevelAtGain(float gainDecibels) noexcept
{
    return gainDecibels + (spectrumCeilingDecibels - maxGainDecibels);
}
} // namespace ResponseDisplayAxes
