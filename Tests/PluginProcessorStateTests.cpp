/*
 * Tests saving and restoring the processor's state. A save appends JUCE's binary value tree of the
 * seven parameters to the caller's block, and a restore sets the parameters the tree carries and
 * redesigns the filters at once. The tests feed the restore several kinds of bytes: its own saved
 * state, prefixes of it, random bytes, and hand-built streams whose nesting or declared counts are
 * huge. They check that only a whole, well-formed tree changes anything, and that a hostile one is
 * turned away within a CPU-time budget. The builders write the value tree layout field by field:
 * type name, property count, then each property name and value, then child count, then the
 * children.
 */
#include "PluginProcessor.h"
#include "ValueTreeDataCheck.h"
#include "support/ProcessorHelpers.h"
#include "support/StateTrees.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
// A setting that the tests apply before saving or restoring, so the values read back afterwards
// show whether a restore took effect or left things alone.
const ParameterSetting changedSetting{.lowCut = 180.0f,
                                      .lowCutSlope = 2,
                                      .peakFreq = 3300.0f,
                                      .peakGain = -7.5f,
                                      .peakQ = 2.35f,
                                      .highCut = 11000.0f,
                                      .highCutSlope = 3};

// Every field is compared exactly except peak Q, which is allowed a tolerance of 1e-5.
void expectSetting(_7VornAudioProcessor& processor, const ParameterSetting& s)
{
    EXPECT_EQ(parameterValue(processor, ParameterIds::lowCutFreq), s.lowCut);
    EXPECT_EQ(parameterValue(processor, ParameterIds::lowCutSlope), s.lowCutSlope);
    EXPECT_EQ(parameterValue(processor, ParameterIds::peakFreq), s.peakFreq);
    EXPECT_EQ(parameterValue(processor, ParameterIds::peakGain), s.peakGain);
    EXPECT_NEAR(parameterValue(processor, ParameterIds::peakQuality), s.peakQ, 1e-5f);
    EXPECT_EQ(parameterValue(processor, ParameterIds::highCutFreq), s.highCut);
    EXPECT_EQ(parameterValue(processor, ParameterIds::highCutSlope), s.highCutSlope);
}

// Copies the peak stage coefficients of the left chain only. Comparing copies taken before and
// after a restore tells whether the restore redesigned that stage.
std::vector<float> peakCoefficients(_7VornAudioProcessor& processor)
{
    const auto& c = *processor.leftFilterChain.get<FilterStage::peakStage>().coefficients;
    return {c.coefficients.begin(), c.coefficients.end()};
}

// setStateInformation takes an int size, so the size_t is narrowed here.
void restore(_7VornAudioProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation(data, static_cast<int>(size));
}
} // namespace

TEST(ProcessorState, SaveChangeRestoreGivesBackAllSeven)
{
    _7VornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(44100.0, 512);
    applySetting(processor, changedSetting);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    // Only the name is set, so every other field takes the struct's own default. The values
    // checked after the restore can then only have come from the saved bytes.
    applySetting(processor, {.name = "defaults"});
    restore(processor, saved.getData(), saved.getSize());
    expectSetting(processor, changedSetting);

    // The bytes are JUCE's binary value tree: a "Parameters" tree with one PARAM per parameter.
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    EXPECT_EQ(tree.getType().toString(), "Parameters");
    // There is one PARAM child per parameter, seven in all.
    EXPECT_EQ(tree.getNumChildren(), 7);
    EXPECT_EQ(static_cast<float>(
                  tree.getChildWithProperty("id", ParameterIds::peakGain).getProperty("value")),
              -7.5f);

    // A restore redesigns the filters right away.
    _7VornAudioProcessor other;
    prepareProcessor(other, 44100.0, 512);
    // Captured after prepare and before the restore. A difference afterwards shows that
    // setStateInformation redesigned the peak filter itself, without a block being processed.
    const auto before = peakCoefficients(other);
    restore(other, saved.getData(), saved.getSize());
    EXPECT_NE(peakCoefficients(other), before);
    expectSetting(other, changedSetting);
}

TEST(ProcessorState, SavingAppendsToExistingBytes)
{
    _7VornAudioProcessor processor;
    // The block already holds 4 bytes. The save must add after them, so the tree is read from
    // offset 4 and the "head" bytes must survive untouched.
    juce::MemoryBlock block("head", 4);
    processor.getStateInformation(block);

    ASSERT_GT(block.getSize(), 4u);
    EXPECT_EQ(std::memcmp(block.getData(), "head", 4), 0);
    const auto tree = juce::ValueTree::readFromData(static_cast<const char*>(block.getData()) + 4,
                                                    block.getSize() - 4);
    EXPECT_EQ(tree.getType().toString(), "Parameters");
}

TEST(ProcessorState, BytesWithoutATreeChangeNothing)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, 512);
    applySetting(processor, changedSetting);
    // Not refreshed yet: a restore that refreshed would change the peak section.
    const auto coefficientsBefore = peakCoefficients(processor);

    // The same 11 bytes are offered at lengths 0, 11 and 1. A null pointer with size 0 is also
    // offered, and it must be accepted without reading anything.
    const char zeroLeading[] = {0, 'P', 'a', 'r', 'a', 'm', 's', 0, 1, 2, 3};
    restore(processor, nullptr, 0);
    restore(processor, zeroLeading, 0);
    restore(processor, zeroLeading, sizeof(zeroLeading));
    restore(processor, zeroLeading, 1);

    // Neither the parameters nor the peak coefficients may move for any of the four inputs.
    expectSetting(processor, changedSetting);
    EXPECT_EQ(peakCoefficients(processor), coefficientsBefore);
}

TEST(ProcessorState, TreeMissingSomeParametersChangesOnlyThoseItCarries)
{
    _7VornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(44100.0, 512);
    applySetting(processor, changedSetting);

    // The tree carries only two of the seven parameters. The other five must keep the values from
    // changedSetting instead of falling back to defaults.
    const auto partial = toBytes(parameterTree({{"Peak Gain", 3.0f}, {"HighCut Slope", 1.0f}}));
    restore(processor, partial.getData(), partial.getSize());

    auto expected = changedSetting;
    expected.peakGain = 3.0f;
    expected.highCutSlope = 1;
    expectSetting(processor, expected);
}

TEST(ProcessorState, RandomGarbageChangesNothing)
{
    _7VornAudioProcessor processor;
    prepareProcessor(processor, 48000.0, 512);
    applySetting(processor, changedSetting);
    const auto coefficientsBefore = peakCoefficients(processor);

    // The fixed seed makes the 2000 rounds repeatable. Each round's length is between 1 and 300
    // bytes.
    juce::Random random(2024);
    std::vector<char> bytes;
    for (int round = 0; round < 2000; ++round)
    {
        bytes.resize(static_cast<size_t>(1 + random.nextInt(300)));
        for (auto& b : bytes)
            b = static_cast<char>(random.nextInt(256));
        // Half of them start like a real state, so the damage lies deeper in.
        if (round % 2 == 0 && bytes.size() > 11)
            std::memcpy(bytes.data(), "Parameters", 11);
        restore(processor, bytes.data(), bytes.size());
    }

    expectSetting(processor, changedSetting);
    EXPECT_EQ(peakCoefficients(processor), coefficientsBefore);
}

//==================================================================================================
// States from outside, checked before JUCE's reader sees them: hostile, cut short and well-formed
// ones.

namespace
{
// CPU time of this thread: a busy machine that deschedules the test does not count against it.
std::chrono::nanoseconds threadCpuTime()
{
    // Uses the POSIX per-thread CPU clock, so time spent waiting off the CPU is not counted.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Set up as JUCE's wrapper sets up a new processor before it restores a state.
struct PreparedProcessor
{
    // Only the rate and block size are set; prepareToPlay is not called.
    PreparedProcessor() { processor.setRateAndBufferSizeDetails(44100.0, 512); }
    _7VornAudioProcessor processor;
};

// A state saved by a processor whose seven parameters are all away from their defaults.
struct SavedState
{
    SavedState()
    {
        auto& processor = source.processor;
        // Parameter i in getParameters order is given normalised[i].
        const float normalised[] = {0.3f, 0.6f, 0.2f, 0.8f, 0.7f, 0.4f, 1.0f};
        auto parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(normalised[i]);

        // The parameter state copies new values into its tree on a timer; no message loop runs
        // here, so flush them by hand.
        processor.parameterState.copyState();
        processor.getStateInformation(bytes);
        // These are the values a restore of bytes must reproduce exactly.
        values = parameterValues(processor);
    }

    PreparedProcessor source;
    juce::MemoryBlock bytes;
    std::vector<float> values;
};

// Both checks compare exactly: every parameter value, and the low-cut coefficients as a sign that
// no filter was redesigned.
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
    // Each level is a "Parameters" tree with no properties and one child, so the next level
    // becomes that child. The innermost tree is an empty PARAM. For example, levels = 2 gives
    // Parameters → Parameters → PARAM, three trees deep.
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
    // There is a single property, named "value". Each level then writes a value of declared size 1
    // with the array marker and one element, and that element is the next level's value.
    out.writeString("Parameters");
    out.writeCompressedInt(1);
    out.writeString("value");
    for (int i = 0; i < levels; ++i)
    {
        out.writeCompressedInt(1);
        out.writeByte(7);
        out.writeCompressedInt(1);
    }
    // This closes the innermost element as a value of size zero, then gives the root zero
    // children.
    out.writeCompressedInt(0);
    out.writeCompressedInt(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock hugePropertyCount()
{
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    // INT_MAX properties are declared, but only one name follows and the stream then ends. A
    // reader must not do work in proportion to the declared count.
    out.writeCompressedInt(INT_MAX);
    out.writeString("id");
    return out.getMemoryBlock();
}

juce::MemoryBlock hugeChildCount()
{
    juce::MemoryOutputStream out;
    out.writeString("Parameters");
    out.writeCompressedInt(0);
    // INT_MAX children are declared, but only one type name follows.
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
    // Writes names from count-1 down to 0. Adding 0x100000 keeps every hex name the same length,
    // so descending numbers are also descending strings. For example, count = 3 writes "100002",
    // "100001", "100000", each with no properties and no children.
    for (int i = count; --i >= 0;)
    {
        out.writeString(juce::String::toHexString(0x100000 + i));
        out.writeCompressedInt(0);
        out.writeCompressedInt(0);
    }
    return out.getMemoryBlock();
}

// Writes a root with one property, "value", whose declared size, type marker and raw content bytes
// are given by the caller, followed by zero children. The declared size need not match the content
// that follows.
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

// Each case is built once here. Its label names the kind of excess the bytes declare.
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

// Each case gets a fresh processor, so nothing one case changes can affect the next.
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

        // The budget counts only this thread's CPU time. It covers the whole setStateInformation
        // call, including any rejection check.
        EXPECT_LT(elapsed, std::chrono::milliseconds(250));
        expectUnchanged(processor, values, coefficients);
    }
}

//==================================================================================================

TEST(TruncatedState, OnlyTheWholeStateChangesTheParameters)
{
    // The saved state must differ from the defaults. Otherwise an unchanged result would prove
    // nothing.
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
        // Every prefix shorter than the whole is offered, from zero bytes up to one byte short.
        // Each must leave both the default values and the default coefficients in place.
        processor.setStateInformation(saved.bytes.getData(), static_cast<int>(length));
        expectUnchanged(processor, defaults, defaultCoefficients);
    }

    // Only the full length loads. The changed low-cut coefficients show that the filters were
    // refreshed.
    processor.setStateInformation(saved.bytes.getData(), static_cast<int>(saved.bytes.getSize()));
    EXPECT_EQ(parameterValues(processor), saved.values);
    EXPECT_NE(lowCutCoefficients(processor), defaultCoefficients);
}

//==================================================================================================

juce::ValueTree oneParameterOnly() { return parameterTree({{ParameterIds::peakGain, 6.0}}); }

// The root counts as level 1 and the loop adds maxValueTreeDataNesting - 1 "Level" trees. The
// chain is therefore exactly maxValueTreeDataNesting deep, one less than the hostile case built
// from treesNestedInTrees(maxValueTreeDataNesting).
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

// A well-formed tree loads as if unchecked: the loaded state holds the properties that JUCE's
// reader finds in the bytes, and the filters are refreshed.
TEST(WellFormedState, LoadsAsJuceReadsIt)
{
    // Among the four trees are one whose type is not "Parameters" and one named "Empty" with no
    // children. All of them must still load.
    const juce::MemoryBlock trees[] = {toBytes(treeWithEveryValueType()),
                                       toBytes(nestedToTheLimit()), toBytes(oneParameterOnly()),
                                       toBytes(juce::ValueTree("Empty"))};

    for (const auto& bytes : trees)
    {
        juce::MemoryInputStream in(bytes, false);
        const auto expected = juce::ValueTree::readFromStream(in);
        SCOPED_TRACE(expected.getType().toString());
        // The checker's measured length and JUCE's read position must both equal the whole byte
        // count. This shows the checker stops exactly where JUCE's reader stops.
        EXPECT_EQ(measureValueTreeData(bytes.getData(), bytes.getSize()), bytes.getSize());
        EXPECT_EQ(static_cast<size_t>(in.getPosition()), bytes.getSize());

        PreparedProcessor target;
        auto& processor = target.processor;
        const auto coefficients = lowCutCoefficients(processor);
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));

        // The loaded state must take the type and properties JUCE's reader produced, whatever the
        // type name is.
        const auto& state = processor.parameterState.state;
        EXPECT_EQ(state.getType(), expected.getType());
        EXPECT_EQ(state.getNumProperties(), expected.getNumProperties());
        for (int i = 0; i < expected.getNumProperties(); ++i)
        {
            const auto name = expected.getPropertyName(i);
            SCOPED_TRACE(name.toString());
            // equalsWithSameType also requires the stored value's type to match, so an int read
            // back as a double would fail.
            EXPECT_TRUE(state[name].equalsWithSameType(expected[name]));
        }
        // Even a tree that carries no parameter values still triggers a filter refresh.
        EXPECT_NE(lowCutCoefficients(processor), coefficients);
    }
}

// Adds a child that names Peak Gain but holds no value: it must count as if it were not there.
juce::ValueTree withValuelessPeakGain(juce::ValueTree tree)
{
    // The child has an id but no "value" property.
    tree.appendChild(juce::ValueTree("PARAM", {{"id", ParameterIds::peakGain}}), nullptr);
    return tree;
}

// Every parameter starts away from its default, so a parameter that a state resets shows.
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
        {"a child without a value beside one with a value",
         withValuelessPeakGain(parameterTree({{ParameterIds::lowCutFreq, 500}})),
         ParameterIds::lowCutFreq, static_cast<float>(std::pow(480.0 / 19980.0, 0.25))},
        {"a child without a value after one with a value",
         withValuelessPeakGain(oneParameterOnly()), ParameterIds::peakGain, 30.0f / 48.0f},
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        PreparedProcessor target;
        auto& processor = target.processor;
        applySetting(processor, changedSetting);
        auto expected = parameterValues(processor);
        auto* parameter = processor.parameterState.getParameter(testCase.parameterId);
        ASSERT_NE(parameter, nullptr);
        // Only the one parameter named by the case gets a new expected value. The others must keep
        // changedSetting's values, because the tree does not carry them.
        expected[static_cast<size_t>(parameter->getParameterIndex())] = testCase.expectedNormalised;

        const auto bytes = toBytes(testCase.tree);
        // The "other type" case expects treeWithEveryValueType to carry peak frequency at 1 kHz.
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
    // Eight bytes follow the tree. The restore must stop where the tree ends and load the values
    // as if those bytes were absent.
    bytes.append("trailing", 8);

    PreparedProcessor target;
    target.processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
    EXPECT_EQ(parameterValues(target.processor), saved.values);
}
} // namespace
