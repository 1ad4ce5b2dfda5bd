#pragma once

#include "FilterSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>

// Saved states written by hand, in the layout of juce::AudioProcessorValueTreeState: a
// "Parameters" tree with one PARAM child, holding "id" and "value", per parameter.

inline juce::ValueTree parameterChild(const juce::String& id, const juce::var& value)
{
    return juce::ValueTree("PARAM", {{"id", id}, {"value", value}});
}

// One PARAM child per (id, value) pair, in the range's order: a std::map, say.
template <typename Pairs>
juce::ValueTree parameterTree(const Pairs& values)
{
    juce::ValueTree tree("Parameters");
    for (const auto& [id, value] : values)
        tree.appendChild(parameterChild(juce::String(id), juce::var(value)), nullptr);
    return tree;
}

inline juce::ValueTree
parameterTree(std::initializer_list<std::pair<const char*, juce::var>> values)
{
    return parameterTree<decltype(values)>(values);
}

// The bytes of a tree as a saved state holds them.
inline juce::MemoryBlock toBytes(const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    return out.getMemoryBlock();
}

// A tree of another type than the processor's, with a property of every type JUCE writes (empty
// ones, nested arrays and non-ASCII text among them), a PARAM child for Peak Freq at 1 kHz and
// a child of another type.
inline juce::ValueTree treeWithEveryValueType()
{
    juce::MemoryBlock binary;
    binary.append("\x00\x01\x7f\xff", 4);

    juce::Array<juce::var> inner{3.0, juce::var(juce::Array<juce::var>{})};
    juce::Array<juce::var> array{1, "two", juce::var(inner), juce::var(juce::MemoryBlock{})};

    juce::ValueTree tree("Preset",
                         {{"int", -42},
                          {"true", true},
                          {"false", false},
                          {"double", 0.1},
                          {"string", juce::String(juce::CharPointer_UTF8("d\xc3\xa9j\xc3\xa0 vu"))},
                          {"empty string", juce::String()},
                          {"int64", juce::var(static_cast<juce::int64>(1) << 40)},
                          {"array", array},
                          {"binary", binary},
                          {"empty binary", juce::MemoryBlock{}},
                          {"void", juce::var()},
                          {"undefined", juce::var::undefined()}});
    tree.appendChild(parameterChild(ParameterIds::peakFreq, 1000.0), nullptr);
    tree.appendChild(juce::ValueTree("Notes", {{"text", "x"}}), nullptr);
    return tree;
}
