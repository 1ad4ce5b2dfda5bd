#include "PluginProcessor.h"
#include "support/AnalyticResponses.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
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

//==============================================================================
// The sections are designed in double and rounded to float, which moves the response of those
// whose poles and zeros lie near z = 1: low frequencies at high rates. Each float section the
// processor loads is evaluated in double from its coefficient values and compared with the
// textbook response of the design, which JUCE's double-precision designs follow to 1e-7 dB.

namespace
{
// A frequency on the unit circle, as the cosines and sines of z^-1 and z^-2.
struct UnitCirclePoint
{
    double frequency;
    double cos1, sin1, cos2, sin2;
};

UnitCirclePoint unitCirclePoint(double frequency, double rate)
{
    const auto w = 2.0 * std::numbers::pi * frequency / rate;
    return {frequency, std::cos(w), std::sin(w), std::cos(2.0 * w), std::sin(2.0 * w)};
}

// Where the error is looked for: the display's axis, 20 Hz to 20 kHz at 80 points a decade, and
// steps of 0.5 % within 30 % of the setting's frequency, where a narrow bell's error lies.
std::vector<UnitCirclePoint> evaluationPoints(double settingFrequency, double rate)
{
    std::vector<UnitCirclePoint> points;
    for (int i = 0; i <= 240; ++i)
        points.push_back(unitCirclePoint(20.0 * std::pow(10.0, i / 80.0), rate));
    for (int i = -60; i <= 60; ++i)
        if (const auto f = settingFrequency * (1.0 + 0.005 * i); f >= 20.0)
            points.push_back(unitCirclePoint(f, rate));
    return points;
}

// |b0 + b1 z^-1 + b2 z^-2| / |a0 + a1 z^-1 + a2 z^-2|, in double.
double sectionMagnitude(const std::array<double, 6>& s, const UnitCirclePoint& z)
{
    const auto numRe = s[0] + s[1] * z.cos1 + s[2] * z.cos2;
    const auto numIm = s[1] * z.sin1 + s[2] * z.sin2;
    const auto denRe = s[3] + s[4] * z.cos1 + s[5] * z.cos2;
    const auto denIm = s[4] * z.sin1 + s[5] * z.sin2;
    return std::sqrt((numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm));
}

// The float values a filter holds, b0, b1, b2, a1, a2 (JUCE divides a0 out), as doubles.
std::array<double, 6> loadedSection(const Filter& filter)
{
    const auto& c = filter.coefficients->coefficients;
    return {c[0], c[1], c[2], 1.0, c[3], c[4]};
}

double cascadeDb(const CutCascade& cascade, int sections, const UnitCirclePoint& z)
{
    const Filter* stages[] = {&cascade.get<0>(), &cascade.get<1>(), &cascade.get<2>(),
                              &cascade.get<3>()};
    auto magnitude = 1.0;
    for (int i = 0; i < sections; ++i)
        magnitude *= sectionMagnitude(loadedSection(*stages[i]), z);
    return 20.0 * std::log10(magnitude);
}

constexpr int lowestSetting = 20;
constexpr int highestSetting = 200;

enum class Filters
{
    cuts,        // low and high cut, every slope
    gentleBells, // Q 0.1 to 1
    narrowBells  // Q 2 to 10
};

const char* describe(Filters filters)
{
    switch (filters)
    {
        case Filters::cuts:
            return "cuts";
        case Filters::gentleBells:
            return "bells, Q 0.1 to 1";
        case Filters::narrowBells:
            return "bells, Q 2 to 10";
    }
    return "";
}

// Both cuts at one corner, each at every slope.
double largestCutErrorDb(_7VornAudioProcessor& processor, int corner, double rate)
{
    const auto points = evaluationPoints(corner, rate);
    auto largest = 0.0;
    for (int slope = 0; slope < 4; ++slope)
    {
        setParameter(processor, ParameterIds::lowCutFreq, static_cast<float>(corner));
        setParameter(processor, ParameterIds::lowCutSlope, static_cast<float>(slope));
        setParameter(processor, ParameterIds::highCutFreq, static_cast<float>(corner));
        setParameter(processor, ParameterIds::highCutSlope, static_cast<float>(slope));
        processor.refreshFilters();

        const auto& lowCut = processor.leftFilterChain.get<FilterStage::lowCutStage>();
        const auto& highCut = processor.leftFilterChain.get<FilterStage::highCutStage>();
        const auto order = 2 * slope + 2;
        for (const auto& z : points)
        {
            const auto lowCutError =
                cascadeDb(lowCut, slope + 1, z) -
                butterworthDb(Butterworth::highPass, order, corner, z.frequency, rate);
            const auto highCutError =
                cascadeDb(highCut, slope + 1, z) -
                butterworthDb(Butterworth::lowPass, order, corner, z.frequency, rate);
            largest = std::max({largest, std::abs(lowCutError), std::abs(highCutError)});
        }
    }
    return largest;
}

// Bells of a few gains between -24 and +24 dB at one centre.
double largestBellErrorDb(_7VornAudioProcessor& processor, int centre, double rate,
                          std::initializer_list<float> qs)
{
    const auto points = evaluationPoints(centre, rate);
    auto largest = 0.0;
    for (const auto q : qs)
        for (const auto gain : {-24.0f, -12.0f, -3.0f, 3.0f, 12.0f, 24.0f})
        {
            setParameter(processor, ParameterIds::peakFreq, static_cast<float>(centre));
            setParameter(processor, ParameterIds::peakGain, gain);
            setParameter(processor, ParameterIds::peakQuality, q);
            processor.refreshFilters();

            const auto loaded =
                loadedSection(processor.leftFilterChain.get<FilterStage::peakStage>());
            const auto design = bellSection(
                centre, parameterValue(processor, ParameterIds::peakQuality), gain, rate);
            for (const auto& z : points)
            {
                const auto error =
                    20.0 * std::log10(sectionMagnitude(loaded, z) / sectionMagnitude(design, z));
                largest = std::max(largest, std::abs(error));
            }
        }
    return largest;
}

// The largest error at each whole-hertz setting from 20 to 200 Hz, as the parameters step.
std::vector<double> largestErrorsDb(double rate, Filters filters)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, rate, 512);

    std::vector<double> errors;
    for (auto frequency = lowestSetting; frequency <= highestSetting; ++frequency)
    {
        switch (filters)
        {
            case Filters::cuts:
                errors.push_back(largestCutErrorDb(processor, frequency, rate));
                break;
            case Filters::gentleBells:
                errors.push_back(
                    largestBellErrorDb(processor, frequency, rate, {0.1f, 0.5f, 1.0f}));
                break;
            case Filters::narrowBells:
                errors.push_back(
                    largestBellErrorDb(processor, frequency, rate, {2.0f, 5.0f, 10.0f}));
                break;
        }
    }
    return errors;
}
} // namespace

// Holds the processor to the figures the README states. Those are the largest errors over every
// gain and Q step; the test takes a few of each, at every whole hertz.
TEST(ProcessorPrecision, ResponseErrorOfLowSettingsIsAsStated)
{
    const struct
    {
        double rate;
        Filters filters;
        int lowest; // up to 200 Hz
        double statedDb;
    } rows[] = {
        {44100.0, Filters::cuts, 20, 0.1},          {44100.0, Filters::cuts, 100, 0.03},
        {48000.0, Filters::cuts, 20, 0.1},          {48000.0, Filters::cuts, 100, 0.03},
        {96000.0, Filters::cuts, 20, 0.5},          {96000.0, Filters::cuts, 100, 0.03},
        {192000.0, Filters::cuts, 20, 1.5},         {192000.0, Filters::cuts, 100, 0.1},
        {44100.0, Filters::gentleBells, 20, 0.2},   {44100.0, Filters::gentleBells, 100, 0.05},
        {48000.0, Filters::gentleBells, 20, 0.2},   {48000.0, Filters::gentleBells, 100, 0.05},
        {96000.0, Filters::gentleBells, 20, 0.9},   {96000.0, Filters::gentleBells, 100, 0.05},
        {192000.0, Filters::gentleBells, 20, 2.8},  {192000.0, Filters::gentleBells, 100, 0.2},
        {44100.0, Filters::narrowBells, 20, 2.2},   {44100.0, Filters::narrowBells, 100, 0.1},
        {48000.0, Filters::narrowBells, 20, 2.2},   {48000.0, Filters::narrowBells, 100, 0.1},
        {96000.0, Filters::narrowBells, 20, 7.9},   {96000.0, Filters::narrowBells, 100, 0.5},
        {192000.0, Filters::narrowBells, 20, 18.7}, {192000.0, Filters::narrowBells, 100, 1.6},
    };

    // Consecutive rows share one sweep.
    double sweptRate = 0.0;
    auto sweptFilters = Filters::cuts;
    std::vector<double> errors;

    for (const auto& row : rows)
    {
        if (errors.empty() || row.rate != sweptRate || row.filters != sweptFilters)
        {
            errors = largestErrorsDb(row.rate, row.filters);
            sweptRate = row.rate;
            sweptFilters = row.filters;
        }

        const auto measured =
            *std::max_element(errors.begin() + (row.lowest - lowestSetting), errors.end());
        std::printf("%.0f Hz, %s from %d Hz: off by up to %.3f dB\n", row.rate,
                    describe(row.filters), row.lowest, measured);
        EXPECT_LE(measured, row.statedDb)
            << row.rate << " Hz, " << describe(row.filters) << " from " << row.lowest << " Hz";
    }
}
