#include "PluginProcessor.h"
#include "ResponseCurveComponent.h"
#include "support/AnalyticResponses.h"
#include "support/ColourMatch.h"
#include "support/FifoDepth.h"
#include "support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr float floorDecibels = -48.0f;

bool isRed(juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90; }

std::vector<juce::Point<float>> pointsOf(const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it(path);
    while (it.next())
        points.push_back({it.x1, it.y1});
    return points;
}

// The y that the curve's scale gives a level: -24 dB on the plot's bottom row, +24 dB on its
// top row, for the plot area (20, 16, 560, 248) of a 600 by 270 display.
double expectedY(double decibels) { return 264.0 - (decibels + 24.0) / 48.0 * 248.0; }

// "params changed" lines in captured debug output.
[[maybe_unused]] int countParamsChangedLines(const std::string& text)
{
    int count = 0;
    for (auto at = text.find("params changed"); at != std::string::npos;
         at = text.find("params changed", at + 1))
        ++count;
    return count;
}

// Column whose evaluated frequency, 20 * 1000^(i / 560), lies nearest the given frequency.
int columnNearest(double frequency)
{
    return static_cast<int>(std::lround(560.0 * std::log10(frequency / 20.0) / 3.0));
}

struct ResponseCurveFixture : ::testing::Test
{
    explicit ResponseCurveFixture(double sampleRate = 44100.0, int blockSize = 512)
    {
        prepareProcessor(processor, sampleRate, blockSize);
    }

    _7VornAudioProcessor processor;
};

struct ResponseCurveDisplay : ResponseCurveFixture
{
    ResponseCurveDisplay() { display.setSize(600, 270); }

    ResponseCurveComponent display{processor};
};
} // namespace

//==============================================================================
// Grid image

TEST_F(ResponseCurveDisplay, GridLinesFallOnTheirColumnsAndRows)
{
    const auto& image = display.gridImage;
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 600);
    EXPECT_EQ(image.getHeight(), 270);
    EXPECT_EQ(image.getFormat(), juce::Image::RGB);

    const int columns[] = {20, 94, 150, 206, 280, 337, 393, 467, 523, 580};
    for (const auto x : columns)
        for (const auto y : {50, 110, 170, 230})
        {
            EXPECT_TRUE(isNear(image.getPixelAt(x, y), juce::Colours::dimgrey, 0)) << x;
            EXPECT_TRUE(isNear(image.getPixelAt(x - 1, y), juce::Colours::black, 0)) << x;
            EXPECT_TRUE(isNear(image.getPixelAt(x + 1, y), juce::Colours::black, 0)) << x;
        }

    struct Row
    {
        int y;
        juce::Colour colour;
    };
    const Row rows[] = {{264, juce::Colours::darkgrey},
                        {202, juce::Colours::darkgrey},
                        {140, juce::Colours::red},
                        {78, juce::Colours::darkgrey},
                        {16, juce::Colours::darkgrey}};
    for (const auto& row : rows)
        for (const auto x : {21, 60, 120, 250, 430, 579})
        {
            EXPECT_TRUE(isNear(image.getPixelAt(x, row.y), row.colour, 0)) << row.y;
            EXPECT_TRUE(isNear(image.getPixelAt(x, row.y - 1), juce::Colours::black, 0)) << row.y;
            EXPECT_TRUE(isNear(image.getPixelAt(x, row.y + 1), juce::Colours::black, 0)) << row.y;
        }
}

TEST_F(ResponseCurveDisplay, GridIsBlackWhereNothingIsDrawnAndRedOnlyAtZeroDecibels)
{
    const auto& image = display.gridImage;
    const int lineColumns[] = {20, 94, 150, 206, 280, 337, 393, 467, 523, 580};
    const int lineRows[] = {264, 202, 140, 78, 16};

    // Inside the plot area, away from the label margins, only the lines are drawn.
    for (int y = 12; y < 270; ++y)
        for (int x = 22; x < 575; ++x)
        {
            if (std::find(std::begin(lineColumns), std::end(lineColumns), x) !=
                    std::end(lineColumns) ||
                std::find(std::begin(lineRows), std::end(lineRows), y) != std::end(lineRows))
                continue;
            ASSERT_TRUE(isNear(image.getPixelAt(x, y), juce::Colours::black, 0)) << x << ", " << y;
        }

    // Red belongs to the 0 dB line and its right-hand label only.
    int redInZeroLabel = 0;
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 600; ++x)
        {
            if (!isRed(image.getPixelAt(x, y)))
                continue;
            const auto onZeroLine = y == 140 && x >= 20 && x < 580;
            const auto inZeroLabel = x >= 570 && y >= 135 && y < 145;
            EXPECT_TRUE(onZeroLine || inZeroLabel) << x << ", " << y;
            redInZeroLabel += inZeroLabel ? 1 : 0;
        }
    EXPECT_GT(redInZeroLabel, 0);

    // The frequency labels sit on rows 1 to 10, above the frame.
    int labelPixels = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 600; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            EXPECT_TRUE((y >= 1 && y <= 10) || isNear(c, juce::Colours::black, 0)) << y;
            labelPixels += c.getBrightness() > 0.3f ? 1 : 0;
        }
    EXPECT_GT(labelPixels, 50);
}

TEST_F(ResponseCurveDisplay, ResizeRendersAGridOfTheNewSize)
{
    display.setSize(400, 200); // plot area (20, 16, 360, 178)

    const auto& image = display.gridImage;
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 400);
    EXPECT_EQ(image.getHeight(), 200);

    // 20 Hz, 1 kHz (20 + 360 * log10(50) / 3 = 223.9) and 20 kHz.
    for (const auto x : {20, 223, 380})
        EXPECT_TRUE(isNear(image.getPixelAt(x, 40), juce::Colours::dimgrey, 0)) << x;
    // 0 dB half-way down at 16 + 89, -24 dB on the bottom row 194.
    EXPECT_TRUE(isNear(image.getPixelAt(100, 105), juce::Colours::red, 0));
    EXPECT_TRUE(isNear(image.getPixelAt(100, 194), juce::Colours::darkgrey, 0));

    display.setSize(0, 0);
    EXPECT_FALSE(display.gridImage.isValid());
}

//==============================================================================
// Plot geometry and response curve

TEST_F(ResponseCurveDisplay, PlotFrameAndAreaLeaveRoomForTheLabels)
{
    EXPECT_EQ(display.getPlotFrame(), juce::Rectangle<int>(20, 12, 560, 256));
    EXPECT_EQ(display.getPlotArea(), juce::Rectangle<int>(20, 16, 560, 248));
}

TEST_F(ResponseCurveDisplay, CurveHasOnePointPerPlotColumn)
{
    const auto points = pointsOf(display.buildResponseCurve());
    ASSERT_EQ(points.size(), 560u);
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_FLOAT_EQ(points[i].x, 20.0f + static_cast<float>(i));
}

TEST_F(ResponseCurveDisplay, DefaultSettingsAreFlatBetweenTheCorners)
{
    const auto points = pointsOf(display.buildResponseCurve());
    ASSERT_EQ(points.size(), 560u);

    // A second-order Butterworth low cut at 20 Hz is 3.01 dB down at its corner, column 0.
    EXPECT_NEAR(points[0].y, expectedY(-10.0 * std::log10(2.0)), 0.05 * 248.0 / 48.0);

    for (auto i = columnNearest(100.0); i <= columnNearest(5000.0); ++i)
        ASSERT_NEAR(points[static_cast<size_t>(i)].y, expectedY(0.0), 0.05 * 248.0 / 48.0) << i;
    EXPECT_DOUBLE_EQ(expectedY(0.0), 140.0);
    EXPECT_DOUBLE_EQ(expectedY(24.0), 16.0);
}

TEST_F(ResponseCurveDisplay, BellOfTwelveDecibelsPeaksOnTheTwelveDecibelRow)
{
    setParameter(processor, ParameterIds::peakFreq, 1000.0f);
    setParameter(processor, ParameterIds::peakGain, 12.0f);
    display.timerCallback();

    const auto points = pointsOf(display.buildResponseCurve());
    ASSERT_EQ(points.size(), 560u);

    const auto peakColumn = columnNearest(1000.0);
    ASSERT_EQ(peakColumn, 317);
    EXPECT_NEAR(points[317].y, expectedY(12.0), 0.01);
    EXPECT_DOUBLE_EQ(expectedY(12.0), 78.0);

    const auto highest =
        std::min_element(points.begin(), points.end(), [](auto a, auto b) { return a.y < b.y; });
    EXPECT_EQ(highest - points.begin(), peakColumn);
}

TEST_F(ResponseCurveDisplay, PaintDrawsGridFrameAndCurve)
{
    juce::Image image(juce::Image::RGB, 600, 270, true);
    {
        juce::Graphics g(image);
        display.paint(g);
    }

    EXPECT_TRUE(isNear(image.getPixelAt(300, 50), juce::Colours::black, 0));
    EXPECT_TRUE(isNear(image.getPixelAt(280, 50), juce::Colours::dimgrey, 0)); // grid below
    // The 2-pixel curve on the 0 dB row covers rows 139 and 140.
    EXPECT_TRUE(isNear(image.getPixelAt(300, 139), juce::Colours::white, 0));
    EXPECT_TRUE(isNear(image.getPixelAt(300, 140), juce::Colours::white, 0));
    // The frame's 1-pixel line straddles row 12 and column 20: half orange over black.
    const auto frameTop = image.getPixelAt(300, 12);
    EXPECT_GT(frameTop.getRed(), 100);
    EXPECT_NEAR(frameTop.getGreen(), frameTop.getRed() * 165 / 255, 8);
    EXPECT_EQ(frameTop.getBlue(), 0);
}

TEST_F(ResponseCurveFixture, PlotAreaWithoutColumnsDrawsNoCurve)
{
    ResponseCurveComponent display(processor);
    for (const auto width : {40, 41, 10, 0})
    {
        display.setSize(width, 270);
        const auto expectedPoints = width > 40 ? static_cast<size_t>(width - 40) : 0u;
        EXPECT_EQ(pointsOf(display.buildResponseCurve()).size(), expectedPoints) << width;

        juce::Image image(juce::Image::RGB, 50, 270, true);
        juce::Graphics g(image);
        display.paint(g);
    }
}

TEST_F(ResponseCurveDisplay, DisplayChainMatchesProcessorChainsAfterRefresh)
{
    setParameter(processor, ParameterIds::lowCutFreq, 120.0f);
    setParameter(processor, ParameterIds::lowCutSlope, 2.0f);
    setParameter(processor, ParameterIds::highCutFreq, 8000.0f);
    setParameter(processor, ParameterIds::highCutSlope, 3.0f);
    setParameter(processor, ParameterIds::peakFreq, 2500.0f);
    setParameter(processor, ParameterIds::peakGain, -6.5f);
    setParameter(processor, ParameterIds::peakQuality, 2.3f);

    processor.refreshFilters();
    display.timerCallback();

    const auto expectSameCoefficients = [](const Filter& actual, const Filter& expected)
    {
        const auto& a = actual.coefficients->coefficients;
        const auto& e = expected.coefficients->coefficients;
        ASSERT_EQ(a.size(), e.size());
        for (int i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i], e[i]) << i;
    };

    for (const auto* chain : {&processor.leftFilterChain, &processor.rightFilterChain})
    {
        expectSameCoefficients(display.displayChain.get<FilterStage::peakStage>(),
                               chain->get<FilterStage::peakStage>());

        const auto& ownLow = display.displayChain.get<FilterStage::lowCutStage>();
        const auto& theirLow = chain->get<FilterStage::lowCutStage>();
        const auto& ownHigh = display.displayChain.get<FilterStage::highCutStage>();
        const auto& theirHigh = chain->get<FilterStage::highCutStage>();

        // Slope 36 dB/Oct uses three low-cut stages; 48 dB/Oct all four high-cut stages.
        EXPECT_FALSE(ownLow.isBypassed<2>());
        EXPECT_TRUE(ownLow.isBypassed<3>());
        EXPECT_EQ(ownLow.isBypassed<0>(), theirLow.isBypassed<0>());
        EXPECT_EQ(ownLow.isBypassed<3>(), theirLow.isBypassed<3>());
        EXPECT_FALSE(ownHigh.isBypassed<3>());

        expectSameCoefficients(ownLow.get<0>(), theirLow.get<0>());
        expectSameCoefficients(ownLow.get<1>(), theirLow.get<1>());
        expectSameCoefficients(ownLow.get<2>(), theirLow.get<2>());
        expectSameCoefficients(ownHigh.get<0>(), theirHigh.get<0>());
        expectSameCoefficients(ownHigh.get<1>(), theirHigh.get<1>());
        expectSameCoefficients(ownHigh.get<2>(), theirHigh.get<2>());
        expectSameCoefficients(ownHigh.get<3>(), theirHigh.get<3>());
    }
}

//==============================================================================
// Refresh tick

namespace
{
struct TickCase
{
    double sampleRate;
    int blockSize;
    int blocks;
    int framesAlreadyWaiting;
    int blockOfNewestPath; // 1-based; 0 when the frames already waiting come out last
};

void PrintTo(const TickCase& c, std::ostream* os)
{
    *os << c.blocks << " blocks of " << c.blockSize << " at " << c.sampleRate << " Hz, "
        << c.framesAlreadyWaiting << " frames waiting";
}

struct RefreshTick : ResponseCurveFixture, ::testing::WithParamInterface<TickCase>
{
    RefreshTick() : ResponseCurveFixture(GetParam().sampleRate, GetParam().blockSize)
    {
        display.setSize(600, 270);
    }

    // Runs blocks of a test signal through the processor and keeps what it made of channel 1.
    void processBlocks(int count)
    {
        const auto blockSize = GetParam().blockSize;
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = static_cast<double>(sampleCounter++);
                buffer.setSample(0, i, static_cast<float>(0.5 * std::sin(0.01 * t)));
                buffer.setSample(
                    1, i,
                    static_cast<float>(0.7 * std::sin(0.3 * t) + 0.1 * std::sin(0.047 * t * t)));
            }
            processor.processBlock(buffer, midi);
            const auto* right = buffer.getReadPointer(1);
            history.insert(history.end(), right, right + blockSize);
        }
    }

    // A block is queued once the first sample after it arrives.
    void processOneMoreSample()
    {
        juce::AudioBuffer<float> buffer(2, 1);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
    }

    // The newest 2048 samples of the first `samples` processed, silence before the start.
    juce::AudioBuffer<float> windowEndingAt(size_t samples) const
    {
        juce::AudioBuffer<float> window(1, 2048);
        window.clear();
        for (size_t i = 0; i < 2048 && i < samples; ++i)
            window.setSample(0, 2047 - static_cast<int>(i), history[samples - 1 - i]);
        return window;
    }

    juce::Path referencePath(const juce::AudioBuffer<float>& window) const
    {
        SpectrumFrameGenerator<std::vector<float>> frames;
        frames.setOrder(11);
        frames.computeFrame(window, floorDecibels);
        std::vector<float> frame;
        EXPECT_TRUE(frames.popFrame(frame));

        SpectrumPathBuilder<juce::Path> paths;
        paths.buildPath(frame, juce::Rectangle<float>(20.0f, 16.0f, 560.0f, 248.0f), 2048,
                        static_cast<float>(GetParam().sampleRate / 2048.0), floorDecibels);
        juce::Path path;
        EXPECT_TRUE(paths.popPath(path));
        return path;
    }

    ResponseCurveComponent display{processor};
    std::vector<float> history;
    juce::int64 sampleCounter = 0;
};
} // namespace

TEST_P(RefreshTick, EveryBlockMakesOneFrameAndTheNewestPathIsKept)
{
    const auto& c = GetParam();

    juce::AudioBuffer<float> silence(1, 2048);
    silence.clear();
    for (int i = 0; i < c.framesAlreadyWaiting; ++i)
        display.spectrumFrames.computeFrame(silence, floorDecibels);

    processBlocks(c.blocks);
    processOneMoreSample();
    ASSERT_EQ(processor.rightChannelCollector.countReadyBlocks(), c.blocks);

    display.timerCallback();

    EXPECT_EQ(processor.rightChannelCollector.countReadyBlocks(), 0);
    EXPECT_EQ(display.spectrumFrames.getNumFramesReady(), 0);
    EXPECT_EQ(display.spectrumPaths.getNumPathsReady(), 0);

    // The window holds the newest 2048 samples of all blocks, oldest first.
    const auto allSamples = static_cast<size_t>(c.blocks) * static_cast<size_t>(c.blockSize);
    const auto expectedWindow = windowEndingAt(allSamples);
    ASSERT_EQ(display.analysisBuffer.getNumChannels(), 1);
    ASSERT_EQ(display.analysisBuffer.getNumSamples(), 2048);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(display.analysisBuffer.getSample(0, i), expectedWindow.getSample(0, i)) << i;

    // The queue takes blockFifoUsableDepth frames; the path kept is that of the newest frame that
    // fitted.
    const auto newestWindow = c.blockOfNewestPath > 0
                                  ? windowEndingAt(static_cast<size_t>(c.blockOfNewestPath) *
                                                   static_cast<size_t>(c.blockSize))
                                  : silence;
    EXPECT_TRUE(display.spectrumPath == referencePath(newestWindow));

    // Nothing queued: the path stays as it is.
    const auto keptPath = display.spectrumPath;
    display.timerCallback();
    EXPECT_TRUE(display.spectrumPath == keptPath);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, RefreshTick,
    ::testing::Values(TickCase{44100.0, 512, 3, 0, 3},  // window still partly silent
                      TickCase{44100.0, 512, 5, 0, 5},  // window full, slid by 512
                      TickCase{48000.0, 2048, 2, 0, 2}, // each block replaces the window
                      TickCase{44100.0, 3000, 1, 0, 1}, // longer block: its newest 2048
                      // The waiting frames and the three new ones fill the queue exactly.
                      TickCase{44100.0, 512, 3, blockFifoUsableDepth - 3, 3},
                      // The third block's frame is lost.
                      TickCase{44100.0, 512, 3, blockFifoUsableDepth - 2, 2},
                      // No room for any new frame.
                      TickCase{44100.0, 512, 2, blockFifoUsableDepth, 0}));

TEST_F(ResponseCurveDisplay, ParameterChangesBetweenTicksCauseOneRebuild)
{
    EXPECT_FALSE(display.needsChainRefresh.get());

    setParameter(processor, ParameterIds::peakGain, 6.0f);
    setParameter(processor, ParameterIds::peakGain, 9.0f);
    EXPECT_TRUE(display.needsChainRefresh.get());

    // The listener only flags: the chain is still flat at 750 Hz.
    EXPECT_NEAR(pointsOf(display.buildResponseCurve())[static_cast<size_t>(columnNearest(750.0))].y,
                expectedY(0.0), 0.3);

    ::testing::internal::CaptureStderr();
    display.timerCallback();
    const auto firstTick = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(display.needsChainRefresh.get());

    const auto peakColumn = static_cast<size_t>(columnNearest(750.0));
    EXPECT_NEAR(pointsOf(display.buildResponseCurve())[peakColumn].y, expectedY(9.0), 0.3);

    // With nothing changed the next tick leaves the chain alone, even if it was tampered with.
    auto& peak = display.displayChain.get<FilterStage::peakStage>();
    *peak.coefficients = juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 1.0f, 0.0f);
    ::testing::internal::CaptureStderr();
    display.timerCallback();
    const auto secondTick = ::testing::internal::GetCapturedStderr();
    EXPECT_NEAR(pointsOf(display.buildResponseCurve())[peakColumn].y, expectedY(0.0), 1e-3);

#if JUCE_DEBUG
    EXPECT_EQ(countParamsChangedLines(firstTick), 1);
    EXPECT_EQ(countParamsChangedLines(secondTick), 0);
#endif
}

//==============================================================================
// The audio settings dialog can change the device's rate while the window is open.

namespace
{
struct RateChange
{
    double from;
    double to;
};

void PrintTo(const RateChange& c, std::ostream* os) { *os << c.from << " Hz to " << c.to << " Hz"; }

struct ResponseCurveAfterRateChange : ::testing::TestWithParam<RateChange>
{
};
} // namespace

TEST_P(ResponseCurveAfterRateChange, NextTickRedrawsTheCurveForTheNewRate)
{
    const auto& c = GetParam();
    const ParameterSetting setting{.lowCut = 100.0f,
                                   .lowCutSlope = 1,
                                   .peakFreq = 1000.0f,
                                   .peakGain = 12.0f,
                                   .peakQ = 2.0f,
                                   .highCut = 5000.0f,
                                   .highCutSlope = 1};

    _7VornAudioProcessor processor;
    applySetting(processor, setting);
    prepareProcessor(processor, c.from, 512);
    ResponseCurveComponent display(processor);
    display.setSize(600, 270);
    display.timerCallback();

    // What JUCE's player does when another rate is picked.
    prepareProcessor(processor, c.to, 512);
    ::testing::internal::CaptureStderr();
    display.timerCallback();
    const auto log = ::testing::internal::GetCapturedStderr();

    ResponseCurveComponent fresh(processor);
    fresh.setSize(600, 270);
    const auto points = pointsOf(display.buildResponseCurve());
    const auto expected = pointsOf(fresh.buildResponseCurve());
    ASSERT_FALSE(points.empty());
    ASSERT_EQ(points.size(), expected.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        ASSERT_NEAR(points[i].y, expected[i].y, 1.0) << i;

        // And the curve is that of the textbook filters at the new rate, where it is on the plot.
        const auto f = 20.0 * std::pow(1000.0, static_cast<double>(i) / 560.0);
        const auto level = butterworthDb(Butterworth::highPass, 4, 100.0, f, c.to) +
                           bellDb(f, 1000.0, 2.0, 12.0, c.to) +
                           butterworthDb(Butterworth::lowPass, 4, 5000.0, f, c.to);
        if (level > -24.0)
        {
            ASSERT_NEAR(points[i].y, expectedY(level), 1.0) << i;
        }
    }

#if JUCE_DEBUG
    // No parameter changed.
    EXPECT_EQ(countParamsChangedLines(log), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Rates, ResponseCurveAfterRateChange,
                         ::testing::Values(RateChange{48000.0, 96000.0},
                                           RateChange{44100.0, 16000.0},
                                           RateChange{96000.0, 44100.0}));

//==============================================================================
// Below 40 kHz the top of the axis lies past Nyquist, where no sound goes: the curve ends at the
// last column below it, and what it does draw is the response the audio gets.
TEST(ResponseCurveNearNyquist, EndsAtTheLastColumnBelowHalfTheRate)
{
    for (const double rate : {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        _7VornAudioProcessor processor;
        // A high cut at 3/8 of the rate, whose mirror past Nyquist would rise again.
        const auto corner = static_cast<float>(std::round(rate * 3.0 / 8.0));
        setParameter(processor, ParameterIds::highCutFreq, std::min(corner, 20000.0f));
        setParameter(processor, ParameterIds::highCutSlope, 1.0f);
        processor.setRateAndBufferSizeDetails(rate, 512);
        processor.prepareToPlay(rate, 512);
        ResponseCurveComponent display(processor);
        display.setSize(600, 270);

        size_t columnsBelowNyquist = 0;
        while (columnsBelowNyquist < 560 &&
               20.0 * std::pow(1000.0, static_cast<double>(columnsBelowNyquist) / 560.0) <
                   rate / 2.0)
            ++columnsBelowNyquist;

        const auto points = pointsOf(display.buildResponseCurve());
        ASSERT_EQ(points.size(), columnsBelowNyquist);
        if (rate >= 44100.0)
        {
            EXPECT_EQ(points.size(), 560u);
        }

        for (size_t i = 0; i < points.size(); ++i)
        {
            const auto f = 20.0 * std::pow(1000.0, static_cast<double>(i) / 560.0);
            // The fourth-order high cut and the default 20 Hz low cut.
            const auto level =
                butterworthDb(Butterworth::lowPass, 4, std::min(corner, 20000.0f), f, rate) +
                butterworthDb(Butterworth::highPass, 2, 20.0, f, rate);
            ASSERT_TRUE(std::isfinite(points[i].y)) << i;
            if (level > -24.0)
            {
                ASSERT_NEAR(points[i].y, expectedY(level), 0.02 * 248.0 / 48.0) << i;
            }
            // Past the corner the curve only falls (y grows downwards).
            if (f > corner && i > 0)
            {
                ASSERT_GE(points[i].y, points[i - 1].y) << i;
            }
        }

        juce::Image image(juce::Image::RGB, 600, 270, true);
        juce::Graphics g(image);
        display.paint(g);
    }
}

// Before a host gives a sample rate there is nothing to design and no frequency axis to draw on:
// the display builds, refreshes and paints without a curve, and without an assertion. The first
// tick after the rate arrives draws the settings made in the meantime.
TEST(ResponseCurveNearNyquist, NoSampleRateDrawsNoCurve)
{
    _7VornAudioProcessor processor;
    ASSERT_EQ(processor.getSampleRate(), 0.0);
    ResponseCurveComponent display(processor);
    display.setSize(600, 270);

    setParameter(processor, ParameterIds::peakGain, 6.0f);
    display.timerCallback();
    EXPECT_TRUE(display.buildResponseCurve().isEmpty());

    {
        juce::Image image(juce::Image::RGB, 600, 270, true);
        juce::Graphics g(image);
        display.paint(g);
    }

    prepareProcessor(processor, 48000.0, 512);
    display.timerCallback();
    const auto points = pointsOf(display.buildResponseCurve());
    ASSERT_EQ(points.size(), 560u);
    const auto column = static_cast<size_t>(columnNearest(750.0));
    EXPECT_NEAR(points[column].y,
                expectedY(bellDb(20.0 * std::pow(1000.0, static_cast<double>(column) / 560.0),
                                 750.0, 1.0, 6.0, 48000.0)),
                0.02 * 248.0 / 48.0);
}
