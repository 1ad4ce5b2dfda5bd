#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Everything of the output that is not the 1 kHz sine: a least-squares fit of sine, cosine and DC
// at 1 kHz is taken out once the filters have settled, and what is left is measured against the
// fitted sine, in dB. The filters' rounding noise sits near the corner, far from the sine.
double residualBelowSineDb(double rate, int lowCutSlope)
{
    _7VornAudioProcessor processor;
    setParameter(processor, ParameterIds::lowCutFreq, 20.0f);
    setParameter(processor, ParameterIds::lowCutSlope, static_cast<float>(lowCutSlope));
    constexpr int blockSize = 512;
    prepareProcessor(processor, rate, blockSize);

    const auto settle = static_cast<size_t>(rate * 2.0);
    const auto window = static_cast<size_t>(rate * 4.0);
    const auto omega = 2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;

    std::vector<float> output;
    output.reserve(settle + window + blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    while (output.size() < settle + window)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto n = output.size() + static_cast<size_t>(i);
            const auto x = static_cast<float>(0.5 * std::sin(omega * static_cast<double>(n)));
            block.setSample(0, i, x);
            block.setSample(1, i, x);
        }
        processor.processBlock(block, midi);
        output.insert(output.end(), block.getReadPointer(0), block.getReadPointer(0) + blockSize);
    }

    // Normal equations of the fit over the window, solved by Gaussian elimination.
    using Row = std::array<double, 4>;
    std::array<Row, 3> system{};
    const auto basis = [omega](size_t n)
    {
        const auto phase = omega * static_cast<double>(n);
        return std::array<double, 3>{std::sin(phase), std::cos(phase), 1.0};
    };
    for (auto n = settle; n < settle + window; ++n)
    {
        const auto v = basis(n);
        for (size_t i = 0; i < 3; ++i)
        {
            for (size_t j = 0; j < 3; ++j)
                system[i][j] += v[i] * v[j];
            system[i][3] += v[i] * static_cast<double>(output[n]);
        }
    }
    for (size_t pivot = 0; pivot < 3; ++pivot)
        for (size_t row = pivot + 1; row < 3; ++row)
        {
            const auto factor = system[row][pivot] / system[pivot][pivot];
            for (size_t col = pivot; col < 4; ++col)
                system[row][col] -= factor * system[pivot][col];
        }
    std::array<double, 3> fit{};
    for (size_t row = 3; row-- > 0;)
    {
        auto sum = system[row][3];
        for (size_t col = row + 1; col < 3; ++col)
            sum -= system[row][col] * fit[col];
        fit[row] = sum / system[row][row];
    }

    double residualEnergy = 0.0, sineEnergy = 0.0;
    for (auto n = settle; n < settle + window; ++n)
    {
        const auto v = basis(n);
        const auto sine = fit[0] * v[0] + fit[1] * v[1];
        const auto residual = static_cast<double>(output[n]) - sine - fit[2];
        residualEnergy += residual * residual;
        sineEnergy += sine * sine;
    }
    return 10.0 * std::log10(residualEnergy / sineEnergy);
}
} // namespace

// The filters run in float, as JUCE's IIR filters do. With a corner at 20 Hz their poles sit
// close to z = 1, where float rounding is amplified most. This holds the processor to the
// figures the README states.
TEST(ProcessorPrecision, RoundingNoiseOfALowCutAtTwentyHertzIsAsStated)
{
    const struct
    {
        double rate;
        int slope;
        double statedDbBelowSine;
    } rows[] = {
        {44100.0, 0, 66.0},  {44100.0, 1, 66.0},  {44100.0, 2, 66.0},  {44100.0, 3, 66.0},
        {48000.0, 0, 76.0},  {48000.0, 1, 66.0},  {48000.0, 2, 66.0},  {48000.0, 3, 66.0},
        {96000.0, 0, 57.0},  {96000.0, 1, 57.0},  {96000.0, 2, 57.0},  {96000.0, 3, 57.0},
        {192000.0, 0, 47.0}, {192000.0, 1, 47.0}, {192000.0, 2, 47.0}, {192000.0, 3, 47.0},
    };

    for (const auto& row : rows)
    {
        const auto measured = residualBelowSineDb(row.rate, row.slope);
        std::printf("%.0f Hz, %d dB/oct: residual %.1f dB below the sine\n", row.rate,
                    12 * (row.slope + 1), -measured);
        EXPECT_LE(measured, -row.statedDbBelowSine)
            << row.rate << " Hz, " << 12 * (row.slope + 1) << " dB/oct";
    }
}
