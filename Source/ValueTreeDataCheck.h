#pragma once

#include <cstddef>

// Deepest nesting that a state may have: the outermost tree is level 1, each child one level below
// its parent, an array value one level below the tree that holds it and each array inside it one
// more. Our own state is two levels deep; the limit only has to keep JUCE's recursive reader far
// from the end of the stack.
inline constexpr int maxValueTreeDataNesting = 16;

// Most trees and properties, counted together, that a state may have. Our own state has 22. JUCE
// pools every type and property name in one sorted array and looks a new property up among its
// tree's others, so reading grows with the square of their number: a state of a few megabytes
// holds enough distinct names to freeze the app for minutes.
inline constexpr int maxValueTreeDataEntries = 4096;

// The number of bytes that the one complete tree at the start of the data takes in the layout of
// juce::ValueTree::writeToStream, or 0 when the data does not start with one. A tree counts only
// when juce::ValueTree::readFromData reads every declared property and child of it, consumes
// exactly those bytes, nests no deeper than maxValueTreeDataNesting, holds no more than
// maxValueTreeDataEntries, holds no double that is NaN, no type or property name that is not
// UTF-8 (JUCE could not write it back) and no property name twice in one tree, and never reads
// past the end.
// Runs in time about linear in the size (names are sorted to find repeats), whatever the counts
// in the data declare, and never reads outside [data, data + size).
std::size_t measureValueTreeData(const void* data, std::size_t size) noexcept;

// True when the bytes start with one complete tree as above. Bytes after it are allowed: JUCE's
// reader ignores them.
bool isWellFormedValueTreeData(const void* data, std::size_t size) noexcept;
