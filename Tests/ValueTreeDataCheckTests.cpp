#include "PluginProcessor.h"
#include "support/ProcessorHelpers.h"
#include "support/StateTrees.h"
#include "ValueTreeDataCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <climits>
#include <ctime>
#include <vector>

namespace
{
// CPU time of this thread: a busy machine that deschedules the test does not count against it.
std::chrono::nanoseconds threadCpuTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

juce::MemoryBlock rawBytes(std::initializer_list<int> bytes)
{
    juce::MemoryOutputStream out;
    for (const auto byte : bytes)
        out.writeByte(static_cast<char>(byte));
    return out.getMemoryBlock();
}

// Set up as JUCE's wrapper sets up a new processor before it restores a state.
struct PreparedProcessor
{
    PreparedProcessor() { processor.setRateAndBufferSizeDetails(44100.0, 512); }
    _7VornAudioProcessor processor;
};

// A state saved by a processor whose seven parameters are all away from their defaults.
struct SavedState
{
    SavedState()
    {
        auto& processor = source.processor;
        const float normalised[] = {0.3f, 0.6f, 0.2f, 0.8f, 0.7f, 0.4f, 1.0f};
        auto parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(normalised[i]);

        // The parameter state copies new values into its tree on a timer; no message loop runs
        // here, so flush them by hand.
        processor.parameterState.copyState();
        processor.getStateInformation(bytes);
        values = parameterValues(processor);
    }

    PreparedProcessor source;
    juce::MemoryBlock bytes;
    std::vector<float> values;
};

void expectUnchanged(const _7VornAudioProcessor& processor, const std::vector<float>& values,
                     const std::vector<float>& coefficients)
{
    EXPECT_EQ(parameterValues(processor), values);
    EXPECT_EQ(lowCutCoefficients(processor), coefficients);
}

//==================================================================================================
// States of a few bytes or a few megabytes that make JUCE's reader run out of stack or memory,
// or loop for minutes.

juce::MemoryBlock treesNestedInTrees(int levels)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < levels; ++i)
    {
        out.writeString("Parameters");
        out.writeCompressedInt(0);
        out.writeCompressedInt(1);
    }
    out.writeString("PARAM");
    out.writeCompressedInt(0);
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock arraysNestedInArrays(int levels)
{
    // JUCE's reader takes only "non-empty" from an array's size, so 1 will do at every level.
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    out.writeCompressedInt(1);
    out.writeString("value");
    for (int i = 0; i < levels; ++i)
    {
        out.writeCompressedInt(1);
        out.writeByte(7);
        out.writeCompressedInt(1);
    }
    out.writeCompressedInt(0);
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock hugePropertyCount()
{
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    out.writeCompressedInt(INT_MAX);
    out.writeString("id");
    return out.getMemoryBlock();
}

juce::MemoryBlock hugeChildCount()
{
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    out.writeCompressedInt(0);
    out.writeCompressedInt(INT_MAX);
    out.writeString("PARAM");
    return out.getMemoryBlock();
}

// Distinct type names in descending order, so that JUCE inserts each at the front of its pool.
juce::MemoryBlock distinctNames(int count)
{
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    out.writeCompressedInt(0);
    out.writeCompressedInt(count);
    for (int i = count; --i >= 0;)
    {
        out.writeString(juce::String::toHexString(0x100000 + i));
        out.writeCompressedInt(0);
        out.writeCompressedInt(0);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock oneValue(int declaredSize, int marker, std::initializer_list<int> content)
{
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    out.writeCompressedInt(1);
    out.writeString("value");
    out.writeCompressedInt(declaredSize);
    out.writeByte(static_cast<char>(marker));
    for (const auto byte : content)
        out.writeByte(static_cast<char>(byte));
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

struct HostileState
{
    const char* name;
    juce::MemoryBlock bytes;
};

std::vector<HostileState> hostileStates()
{
    return {
        {"300000 nested trees", treesNestedInTrees(300000)},
        {"300000 nested arrays", arraysNestedInArrays(300000)},
        {"two billion properties", hugePropertyCount()},
        {"two billion children", hugeChildCount()},
        {"two gigabyte binary value", oneValue(INT_MAX, 8, {1, 2, 3})},
        {"two gigabyte string value", oneValue(INT_MAX, 5, {'a', 'b', 0})},
        // JUCE's reader ignores an array's size and reads this many elements.
        {"array of two billion elements", oneValue(6, 7, {4, 0xff, 0xff, 0xff, 0x7f})},
        {"100000 distinct names", distinctNames(100000)},
        {"trees one level deeper than allowed", treesNestedInTrees(maxValueTreeDataNesting)},
    };
}

TEST(HostileState, IsRejectedQuicklyAndChangesNothing)
{
    for (const auto& hostile : hostileStates())
    {
        SCOPED_TRACE(hostile.name);
        PreparedProcessor target;
        auto& processor = target.processor;
        const auto values = parameterValues(processor);
        const auto coefficients = lowCutCoefficients(processor);

        const auto start = threadCpuTime();
        processor.setStateInformation(hostile.bytes.getData(),
                                      static_cast<int>(hostile.bytes.getSize()));
        const auto elapsed = threadCpuTime() - start;

        EXPECT_LT(elapsed, std::chrono::milliseconds(250));
        expectUnchanged(processor, values, coefficients);
    }
}

//==================================================================================================

TEST(TruncatedState, OnlyTheWholeStateChangesTheParameters)
{
    const SavedState saved;
    PreparedProcessor target;
    auto& processor = target.processor;
    const auto defaults = parameterValues(processor);
    const auto defaultCoefficients = lowCutCoefficients(processor);
    ASSERT_NE(saved.values, defaults);

    // JUCE's reader alone would apply the children read before the cut.
    for (size_t length = 0; length < saved.bytes.getSize(); ++length)
    {
        SCOPED_TRACE(length);
        processor.setStateInformation(saved.bytes.getData(), static_cast<int>(length));
        expectUnchanged(processor, defaults, defaultCoefficients);
    }

    processor.setStateInformation(saved.bytes.getData(), static_cast<int>(saved.bytes.getSize()));
    EXPECT_EQ(parameterValues(processor), saved.values);
    EXPECT_NE(lowCutCoefficients(processor), defaultCoefficients);
}

//==================================================================================================

juce::ValueTree oneParameterOnly() { return parameterTree({{ParameterIds::peakGain, 6.0}}); }

juce::ValueTree nestedToTheLimit()
{
    auto tree = oneParameterOnly();

    auto deepest = tree;
    for (int depth = 1; depth < maxValueTreeDataNesting; ++depth)
    {
        juce::ValueTree child("Level");
        deepest.appendChild(child, nullptr);
        deepest = child;
    }
    deepest.setProperty("text", "deepest", nullptr);
    return tree;
}

// Every well-formed tree loads as before: the loaded state holds the properties that JUCE's
// reader finds in the bytes, and the filters are refreshed.
TEST(WellFormedState, LoadsAsJuceReadsIt)
{
    const juce::MemoryBlock trees[] = {toBytes(treeWithEveryValueType()),
                                       toBytes(nestedToTheLimit()), toBytes(oneParameterOnly()),
                                       toBytes(juce::ValueTree("Empty"))};

    for (const auto& bytes : trees)
    {
        juce::MemoryInputStream in(bytes, false);
        const auto expected = juce::ValueTree::readFromStream(in);
        SCOPED_TRACE(expected.getType().toString());
        EXPECT_EQ(measureValueTreeData(bytes.getData(), bytes.getSize()), bytes.getSize());
        EXPECT_EQ(static_cast<size_t>(in.getPosition()), bytes.getSize());

        PreparedProcessor target;
        auto& processor = target.processor;
        const auto coefficients = lowCutCoefficients(processor);
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));

        const auto& state = processor.parameterState.state;
        EXPECT_EQ(state.getType(), expected.getType());
        EXPECT_EQ(state.getNumProperties(), expected.getNumProperties());
        for (int i = 0; i < expected.getNumProperties(); ++i)
        {
            const auto name = expected.getPropertyName(i);
            SCOPED_TRACE(name.toString());
            EXPECT_TRUE(state[name].equalsWithSameType(expected[name]));
        }
        EXPECT_NE(lowCutCoefficients(processor), coefficients);
    }
}

TEST(WellFormedState, SetsTheParametersItCarries)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        const char* parameterId;
        float expectedNormalised;
    };

    // Peak Freq: 20 Hz to 20 kHz with skew 0.25, so 1 kHz sits at ((1000 - 20) / 19980)^0.25.
    // Peak Gain: -24 dB to +24 dB linear, so +6 dB sits at 30 / 48.
    const Case cases[] = {
        {"other type", treeWithEveryValueType(), ParameterIds::peakFreq,
         static_cast<float>(std::pow(980.0 / 19980.0, 0.25))},
        {"deep tree", nestedToTheLimit(), ParameterIds::peakGain, 30.0f / 48.0f},
        {"one child", oneParameterOnly(), ParameterIds::peakGain, 30.0f / 48.0f},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        PreparedProcessor target;
        auto& processor = target.processor;
        auto expected = parameterValues(processor);
        auto* parameter = processor.parameterState.getParameter(testCase.parameterId);
        ASSERT_NE(parameter, nullptr);
        expected[static_cast<size_t>(parameter->getParameterIndex())] = testCase.expectedNormalised;

        const auto bytes = toBytes(testCase.tree);
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));

        const auto values = parameterValues(processor);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], 1.0e-6f) << "parameter " << i;
    }
}

TEST(WellFormedState, OwnStateLoadsWithBytesAfterIt)
{
    const SavedState saved;
    auto bytes = saved.bytes;
    bytes.append("trailing", 8);

    PreparedProcessor target;
    target.processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    EXPECT_EQ(parameterValues(target.processor), saved.values);
}

TEST(ValueTreeDataCheck, CountsTreesAndPropertiesTogether)
{
    // The root and its one property are two entries, so this many children reach the limit.
    const auto childrenAtLimit = maxValueTreeDataEntries - 2;
    for (const auto numChildren : {childrenAtLimit, childrenAtLimit + 1})
    {
        juce::ValueTree tree("Parameters", {{"version", 1}});
        for (int i = 0; i < numChildren; ++i)
            tree.appendChild(juce::ValueTree("PARAM"), nullptr);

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
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        const auto measured =
            measureValueTreeData(testCase.bytes.getData(), testCase.bytes.getSize());
        EXPECT_EQ(measured, testCase.expectedSize);
        EXPECT_EQ(isWellFormedValueTreeData(testCase.bytes.getData(), testCase.bytes.getSize()),
                  testCase.expectedSize != 0);

        if (testCase.expectedSize != 0)
        {
            juce::MemoryInputStream in(testCase.bytes, false);
            EXPECT_TRUE(juce::ValueTree::readFromStream(in).isValid());
            EXPECT_EQ(static_cast<size_t>(in.getPosition()), testCase.expectedSize);
        }
    }
}
} // namespace
