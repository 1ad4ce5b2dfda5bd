/*
 * Checks measureValueTreeData and isWellFormedValueTreeData against JUCE's own reader. measure
 * returns the byte length of one whole tree, or 0 when it rejects the data, and the well-formed
 * check must agree with that result being nonzero. Each accepted case is then read by
 * juce::ValueTree::readFromStream, which must return a valid tree and stop at exactly the measured
 * length. A separate test holds the count of trees plus properties to maxValueTreeDataEntries.
 */
#include "ValueTreeDataCheck.h"
#include "support/StateTrees.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
// Each value is written as one byte, in order, so a case can be spelled out byte by byte.
juce::MemoryBlock rawBytes(std::initializer_list<int> bytes)
{
    juce::MemoryOutputStream out;
    for (const auto byte : bytes)
        out.writeByte(static_cast<char>(byte));
    return out.getMemoryBlock();
}

TEST(ValueTreeDataCheck, CountsTreesAndPropertiesTogether)
{
    // The root and its one property are two entries, so this many children reach the limit.
    const auto childrenAtLimit = maxValueTreeDataEntries - 2;
    // At the limit the data is accepted; one more child goes past it and must be rejected.
    for (const auto numChildren : {childrenAtLimit, childrenAtLimit + 1})
    {
        juce::ValueTree tree("Parameters", {{"version", 1}});
        for (int i = 0; i < numChildren; ++i)
            tree.appendChild(juce::ValueTree("PARAM"), nullptr);

        // Serialised the way the tree would be written, so the check sees real JUCE output.
        const auto bytes = toBytes(tree);
        EXPECT_EQ(isWellFormedValueTreeData(bytes.getData(), bytes.getSize()),
                  numChildren == childrenAtLimit)
            << numChildren << " children";
    }
}

//==================================================================================================
// Byte-level cases: what the check accepts must be read by JUCE to exactly the same point.

TEST(ValueTreeDataCheck, MeasuresOnlyWhatJuceReadsWhole)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        // No whole tree is zero bytes long, so 0 can mark rejection.
        size_t expectedSize; // 0: rejected
    };

    const Case cases[] = {
        {"nothing", {}, 0},
        {"empty type", rawBytes({0, 0, 0}), 0},
        {"type without terminator", rawBytes({'a'}), 0},
        {"counts missing", rawBytes({'a', 0, 0}), 0},
        {"bare tree", rawBytes({'a', 0, 0, 0}), 4},
        {"bytes after the tree", rawBytes({'a', 0, 0, 0, 'x', 'y'}), 4},
        {"zero written in four bytes", rawBytes({'a', 0, 4, 0, 0, 0, 0, 0}), 8},
        {"negative count", rawBytes({'a', 0, 0x81, 1, 0}), 0},
        {"count in five bytes", rawBytes({'a', 0, 5, 1, 0, 0, 0, 0, 0}), 0},
        {"count above the int range", rawBytes({'a', 0, 4, 0, 0, 0, 0x80, 0}), 0},
        {"count cut short", rawBytes({'a', 0, 2, 1}), 0},
        {"two-byte character in a name", rawBytes({'a', 0xc3, 0xa9, 0, 0, 0}), 6},
        {"four-byte character in a name", rawBytes({0xf0, 0x9f, 0x8e, 0x9a, 0, 0, 0}), 7},
        // JUCE would write these names back cut short, without their terminator.
        {"stray continuation byte in a name", rawBytes({'a', 0x91, 0, 0, 0}), 0},
        {"overlong character in a name", rawBytes({0xc1, 0xbf, 0, 0, 0}), 0},
        {"character cut short in a name", rawBytes({'a', 0, 1, 1, 'p', 0xe1, 0x91, 0, 0, 0}), 0},
        {"empty property name", rawBytes({'a', 0, 1, 1, 0, 0, 0}), 0},
        {"int", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 5, 1, 1, 2, 3, 4, 0}), 14},
        {"int declared 4 bytes", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 4, 1, 1, 2, 3, 0}), 0},
        {"int cut short", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 5, 1, 1, 2}), 0},
        {"bool with a payload", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 2, 2, 0, 0}), 0},
        {"double declared 5 bytes", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 5, 4, 1, 2, 3, 4, 0}), 0},
        {"double", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 9, 4, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0}), 18},
        {"infinite double",
         rawBytes({'a', 0, 1, 1, 'p', 0, 1, 9, 4, 0, 0, 0, 0, 0, 0, 0xf0, 0x7f, 0}), 18},
        // JUCE's var has undefined behaviour when it turns NaN into text.
        {"NaN double", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 9, 4, 0, 0, 0, 0, 0, 0, 0xf8, 0x7f, 0}),
         0},
        {"string past the end", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 9, 5, 'x', 0, 0}), 0},
        {"unknown marker skipped", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 3, 42, 7, 7, 0}), 12},
        {"undefined", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 1, 9, 0}), 10},
        {"array filling its size", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 4, 7, 1, 1, 0, 0}), 13},
        {"array shorter than its size", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 5, 7, 1, 1, 0, 0, 0}),
         0},
        {"array longer than its size", rawBytes({'a', 0, 1, 1, 'p', 0, 1, 3, 7, 1, 1, 0, 0}), 0},
        {"child with empty type", rawBytes({'a', 0, 0, 1, 2, 'b', 0, 0, 0, 0, 0, 0, 0}), 0},
        {"fewer children than declared", rawBytes({'a', 0, 0, 1, 2, 'b', 0, 0, 0}), 0},
        {"two children", rawBytes({'a', 0, 0, 1, 2, 'b', 0, 0, 0, 'c', 0, 0, 0}), 13},
        // JUCE would compare the two values, and comparing empty binary values is undefined.
        {"property name twice", rawBytes({'a', 0, 1, 2, 'p', 0, 1, 1, 8, 'p', 0, 1, 1, 8, 0}), 0},
        {"empty binary values under two names",
         rawBytes({'a', 0, 1, 2, 'p', 0, 1, 1, 8, 'q', 0, 1, 1, 8, 0}), 15},
        {"the same name in a tree and its child",
         rawBytes({'a', 0, 1, 1, 'p', 0, 1, 1, 8, 1, 1, 'b', 0, 1, 1, 'p', 0, 1, 1, 8, 0}), 21},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        const auto measured =
            measureValueTreeData(testCase.bytes.getData(), testCase.bytes.getSize());
        EXPECT_EQ(measured, testCase.expectedSize);
        EXPECT_EQ(isWellFormedValueTreeData(testCase.bytes.getData(), testCase.bytes.getSize()),
                  testCase.expectedSize != 0);

        // Only accepted bytes go to JUCE, whose reader defines where a tree ends.
        if (testCase.expectedSize != 0)
        {
            // false lets the stream read the case's block directly rather than a copy.
            juce::MemoryInputStream in(testCase.bytes, false);
            EXPECT_TRUE(juce::ValueTree::readFromStream(in).isValid());
            // Matching the position shows that bytes after the tree, as in the trailing-bytes
            // case, are neither read nor counted.
            EXPECT_EQ(static_cast<size_t>(in.getPosition()), testCase.expectedSize);
        }
    }
}
} // namespace
