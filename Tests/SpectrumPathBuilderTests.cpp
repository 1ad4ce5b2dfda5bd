/*
 * Checks the builder that turns a frame of bin levels into a queued path inside a display area. x
 * follows a log axis from 20 Hz at the left edge to 20 kHz at the right, and y runs linearly from
 * the floor at the bottom to 0 dB at the top, without clamping. The path is a start point at the
 * left edge followed by one point per odd bin, so point i stands for bin 2i - 1. build() calls
 * buildPath and pops the result, and pointsOf checks that it forms one open sub-path of straight
 * lines.
 */
#include "SpectrumPathBuilder.h"
#include "support/FifoDepth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Frame = std::vector<float>;

constexpr int fftLength = 2048;
constexpr int numBins = fftLength / 2;
constexpr float displayFloor = -48.0f;
// A nonzero origin makes every check measure from the area's own edges: width 600, height 240,
// bottom at 260.
const juce::Rectangle<float> area{10.0f, 20.0f, 600.0f, 240.0f};

struct PathPoint
{
    float x, y;
};

// The start point followed by every line point, after checking that the path is one open
// sub-path of straight lines.
std::vector<PathPoint> pointsOf(const juce::Path& path)
{
    std::vector<PathPoint> points;
    juce::Path::Iterator iterator(path);
    while (iterator.next())
    {
        using Element = juce::Path::Iterator::PathElementType;
        const auto isStart = iterator.elementType == Element::startNewSubPath;
        // Only the first element may start a sub-path, so a second start, or a line before any
        // start, fails.
        EXPECT_EQ(isStart, points.empty()) << "element " << points.size();
        // Any curve element fails here.
        EXPECT_TRUE(isStart || iterator.elementType == Element::lineTo);
        points.push_back({iterator.x1, iterator.y1});
    }
    return points;
}

// Same length as a generator frame, with one level in every slot.
Frame flatFrame(float level) { return Frame(2 * fftLength, level); }

// Expected x of a bin on the display's log axis, computed in double precision.
double expectedXOffset(int bin, double binWidth, double width)
{
    // Proportion along the axis, log10(f / 20) / log10(1000). For example, 48 kHz, bin 1: 23.4375
    // Hz gives 0.0689 / 3 ≈ 0.023, times 600 is 13.8, floored to 13.
    const auto proportion = std::log10(bin * binWidth / 20.0) / std::log10(20000.0 / 20.0);
    // Flooring matches the builder's whole-number x offsets from the area's left edge.
    return std::floor(proportion * width);
}

class SpectrumPathBuilderTest : public ::testing::Test
{
protected:
    std::vector<PathPoint> build(const Frame& frame, float binWidth, int length = fftLength,
                                 juce::Rectangle<float> bounds = area)
    {
        builder.buildPath(frame, bounds, length, binWidth, displayFloor);
        juce::Path path;
        // Fails the test when buildPath queued nothing.
        EXPECT_TRUE(builder.popPath(path));
        return pointsOf(path);
    }

    SpectrumPathBuilder<juce::Path> builder;
};
} // namespace

TEST_F(SpectrumPathBuilderTest, FloorDrawsTheBottomEdgeFromTheLeftEdge)
{
    // 48000 / 2048 = 23.4375 Hz per bin.
    const auto points = build(flatFrame(displayFloor), 48000.0f / fftLength);

    // One start point plus the 512 odd bins from 1 to 1023.
    ASSERT_EQ(points.size(), 1u + numBins / 2);
    EXPECT_EQ(points.front().x, area.getX());
    for (const auto& point : points)
        ASSERT_EQ(point.y, area.getBottom());
}

TEST_F(SpectrumPathBuilderTest, LevelsMapLinearlyFromFloorToTopWithoutClamping)
{
    // With floor -48 and top 0 dB, -24 is half the height; 12 dB lies a quarter height above the
    // top and -60 a quarter height below the bottom, since nothing is clamped.
    const struct
    {
        float level;
        float y;
    } cases[] = {
        {0.0f, area.getY()},
        {-24.0f, area.getCentreY()},
        {12.0f, area.getY() - area.getHeight() / 4.0f},
        {-60.0f, area.getBottom() + area.getHeight() / 4.0f},
    };

    for (const auto& testCase : cases)
    {
        const auto points = build(flatFrame(testCase.level), 48000.0f / fftLength);
        for (const auto& point : points)
            ASSERT_FLOAT_EQ(point.y, testCase.y) << "level " << testCase.level;
    }
}

TEST_F(SpectrumPathBuilderTest, TwentyHertzIsTheLeftEdgeAndTwentyKilohertzTheRight)
{
    // Bin 1 at exactly 20 Hz.
    auto points = build(flatFrame(displayFloor), 20.0f);
    // Point 1 is bin 1.
    EXPECT_EQ(points[1].x, area.getX());

    // Bin 625 (point 313) at exactly 20 kHz.
    points = build(flatFrame(displayFloor), 32.0f);
    // 625 × 32 = 20000 exactly.
    EXPECT_EQ(points[1 + 625 / 2].x, area.getRight());
}

TEST_F(SpectrumPathBuilderTest, BinsOutsideTheAxisLieOutsideTheArea)
{
    const struct
    {
        double sampleRate;
        int bin;
        bool leftOfArea;
        bool rightOfArea;
    } cases[] = {
        {48000.0, 1, false, false},   // p about 0.023
        {48000.0, 1023, false, true}, // 23976.5625 Hz, p about 1.026
        {32000.0, 1, true, false},    // 15.625 Hz, p about -0.036
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.sampleRate);
        // The exact equality below means the builder's float maths must land on the same whole
        // pixel as this double calculation.
        const auto binWidth = testCase.sampleRate / fftLength;
        const auto points = build(flatFrame(displayFloor), static_cast<float>(binWidth));
        ASSERT_EQ(points.size(), 1u + numBins / 2);

        // For an odd bin the point index is 1 + bin / 2: bin 1 is point 1 and bin 1023 is point
        // 512, the last.
        const auto x = points[static_cast<size_t>(1 + testCase.bin / 2)].x;
        EXPECT_EQ(x - area.getX(), expectedXOffset(testCase.bin, binWidth, area.getWidth()));
        EXPECT_EQ(x < area.getX(), testCase.leftOfArea);
        EXPECT_EQ(x > area.getRight(), testCase.rightOfArea);
    }
}

TEST_F(SpectrumPathBuilderTest, KeepsEveryOddBinAtWholeNumberOffsets)
{
    // About 21.53 Hz per bin; these offsets are not exact, so the tolerance below allows float and
    // double to floor to neighbouring columns.
    const auto binWidth = 44100.0f / fftLength;
    const auto points = build(flatFrame(-12.0f), binWidth);
    ASSERT_EQ(points.size(), 1u + numBins / 2);

    int sharedColumns = 0;
    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto offset = points[i].x - area.getX();
        ASSERT_EQ(offset, std::floor(offset)) << "point " << i;
        ASSERT_NEAR(offset, expectedXOffset(static_cast<int>(2 * i - 1), binWidth, area.getWidth()),
                    1.0)
            << "point " << i;
        // Neighbouring points in one column show that crowded bins are kept, not merged.
        if (i > 1 && points[i].x == points[i - 1].x)
            ++sharedColumns;
    }
    EXPECT_GT(sharedColumns, 0); // the high bins crowd into shared columns, and all are kept
}

TEST_F(SpectrumPathBuilderTest, NonFiniteLevelLeavesOutOnlyItsPoint)
{
    const auto binWidth = 48000.0f / fftLength;
    const auto reference = build(flatFrame(-6.0f), binWidth);

    for (const auto level :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(level);
        auto frame = flatFrame(-6.0f);
        // Bin 7 is point 4, since 2 × 4 - 1 = 7.
        frame[7] = level;
        auto points = build(frame, binWidth);

        // Bin 7 is point 4 of the reference.
        ASSERT_EQ(points.size(), reference.size() - 1);
        // j skips reference point 4, so each later point is compared with the reference point one
        // further on.
        for (size_t i = 0, j = 0; i < points.size(); ++i, ++j)
        {
            if (j == 4)
                ++j;
            ASSERT_EQ(points[i].x, reference[j].x) << "point " << i;
            ASSERT_EQ(points[i].y, reference[j].y) << "point " << i;
        }
    }
}

TEST_F(SpectrumPathBuilderTest, NonFiniteStartLevelStartsOnTheBottomEdge)
{
    // Every point is at the top except the start, whose NaN level puts it on the bottom edge.
    auto frame = flatFrame(0.0f);
    frame[0] = std::numeric_limits<float>::quiet_NaN();
    const auto points = build(frame, 48000.0f / fftLength);
    ASSERT_EQ(points.size(), 1u + numBins / 2);
    EXPECT_EQ(points[0].x, area.getX());
    EXPECT_EQ(points[0].y, area.getBottom());
    EXPECT_EQ(points[1].y, area.getY());
}

TEST_F(SpectrumPathBuilderTest, ShortFramesAndFftsGiveOnlyTheirPoints)
{
    const auto binWidth = 48000.0f / fftLength;

    // A length of 2 gives one bin, bin 0, so only the start point is left.
    auto points = build(flatFrame(0.0f), binWidth, 2);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, area.getX());
    EXPECT_EQ(points[0].y, area.getY());

    // A frame shorter than the FFT promises is read only as far as it goes.
    points = build(Frame(10, 0.0f), binWidth);
    // Ten values hold odd bins 1, 3, 5, 7 and 9, plus the start: 6 points.
    EXPECT_EQ(points.size(), 6u);
}

TEST_F(SpectrumPathBuilderTest, QueuesNothingWithoutAnAxis)
{
    // Zero, negative and NaN bin widths give no log axis; a floor of 0 dB leaves no height between
    // the floor and the 0 dB top.
    const struct
    {
        float binWidth;
        float floor;
    } cases[] = {{0.0f, displayFloor},
                 {-10.0f, displayFloor},
                 {std::numeric_limits<float>::quiet_NaN(), displayFloor},
                 {20.0f, 0.0f}};

    for (const auto& testCase : cases)
        builder.buildPath(flatFrame(-6.0f), area, fftLength, testCase.binWidth, testCase.floor);
    EXPECT_EQ(builder.getNumPathsReady(), 0);
}

TEST_F(SpectrumPathBuilderTest, DropsPathsWhenTwentyNineAreWaiting)
{
    juce::Path destination;
    destination.addRectangle(1.0f, 2.0f, 3.0f, 4.0f);
    const auto original = destination;
    // A failed pop must leave the destination path untouched.
    EXPECT_FALSE(builder.popPath(destination));
    EXPECT_EQ(destination, original);

    // These fill the queue to its usable depth with paths along the bottom edge.
    for (int i = 0; i < blockFifoUsableDepth; ++i)
        builder.buildPath(flatFrame(displayFloor), area, fftLength, 20.0f, displayFloor);
    // A path at 0 dB would reach the top; every popped path ending at the bottom shows that it was
    // dropped.
    builder.buildPath(flatFrame(0.0f), area, fftLength, 20.0f, displayFloor);
    EXPECT_EQ(builder.getNumPathsReady(), blockFifoUsableDepth);

    while (builder.popPath(destination))
        ASSERT_EQ(destination.getBounds().getBottom(), area.getBottom());
}
