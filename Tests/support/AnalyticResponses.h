#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <numbers>

// References for the filters' magnitudes from the textbook formulas, independent of the design
// code they check.

enum class Butterworth
{
    lowPass,
    highPass
};

// A digital Butterworth filter made by the bilinear transform with a prewarped corner has the
// analogue prototype's magnitude at the ratio of the warped frequencies:
// |H|^2 = 1 / (1 + r^(2N)), r = tan(pi f / fs) / tan(pi fc / fs), inverted for the high-pass.
inline double butterworthMagnitude(Butterworth type, int order, double corner, double frequency,
                                   double sampleRate)
{
    const double ratio = std::tan(std::numbers::pi * frequency / sampleRate) /
                         std::tan(std::numbers::pi * corner / sampleRate);
    const double x = type == Butterworth::highPass ? 1.0 / ratio : ratio;
    return 1.0 / std::sqrt(1.0 + std::pow(x, 2.0 * order));
}

inline double butterworthDb(Butterworth type, int order, double corner, double frequency,
                            double sampleRate)
{
    return 20.0 * std::log10(butterworthMagnitude(type, order, corner, frequency, sampleRate));
}

// The peaking section of the RBJ audio-EQ cookbook: b0, b1, b2, a0, a1, a2.
inline std::array<double, 6> bellSection(double centre, double q, double gainDb, double sampleRate)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * centre / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c1 = -2.0 * std::cos(w0);
    return {1.0 + alpha * a, c1, 1.0 - alpha * a, 1.0 + alpha / a, c1, 1.0 - alpha / a};
}

// The cookbook's peaking section, evaluated on the unit circle.
inline double bellDb(double frequency, double centre, double q, double gainDb, double sampleRate)
{
    const auto s = bellSection(centre, q, gainDb, sampleRate);
    const std::complex<double> z1 =
        std::polar(1.0, -2.0 * std::numbers::pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const auto num = s[0] + s[1] * z1 + s[2] * z2;
    const auto den = s[3] + s[4] * z1 + s[5] * z2;
    return 20.0 * std::log10(std::abs(num / den));
}
