#pragma once

#include "FilterSettings.h"

// A filter keeps its history when its coefficients are redesigned. After a small move that
// history still fits the new coefficients closely, but after a far one (a Q 10 bell thrown from
// 8 kHz to 20 Hz, a high cut from 20 kHz to 20 Hz) the new coefficients read it as their own and
// ring it out for up to half a second, far above the signal. A filter moved that far between two
// blocks is therefore started from rest.
//
// Measured with noise through single moves of one setting (48 kHz, blocks of 256): a corner or
// bell moved by up to an octave and a half stays within 2.4 dB of the louder of the two settings'
// steady outputs, by two octaves within 5.4 dB; the ringing passes 12 dB from three or four
// octaves on. Gain and Q moves alone never ring, not even from -24
// to +24 dB or from Q 0.1 to 10. A knob turned across its whole range in a second moves at most
// 0.22 octave, 1 dB or a Q ratio of 1.5 in a block of 512 samples at 44.1 kHz, so such turns
// never reach these thresholds, and the filters run on exactly as before.
inline constexpr double farFrequencyOctaves = 1.0;
inline constexpr double farGainDecibels = 12.0;
inline constexpr double farQualityRatio = 4.0;

// Which filters moved far; any change of a cut's slope counts, since its sections are all
// redesigned and a stage switched back on holds the history of the last time it ran.
struct FarMoves
{
    bool lowCut = false;
    bool peak = false;
    bool highCut = false;

    bool any() const noexcept { return lowCut || peak || highCut; }
};

// Compares the frequencies the designs actually use at this sample rate.
FarMoves findFarMoves(const FilterSettings& before, const FilterSettings& after,
                      double sampleRate) noexcept;
