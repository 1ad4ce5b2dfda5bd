#include "ValueTreeDataCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
// The markers juce::var::writeToStream puts before each value.
enum VarMarker : std::uint8_t
{
    intMarker = 1,
    boolTrueMarker = 2,
    boolFalseMarker = 3,
    doubleMarker = 4,
    stringMarker = 5,
    int64Marker = 6,
    arrayMarker = 7,
    binaryMarker = 8,
    undefinedMarker = 9
};

// JUCE writes a name back with as many of its bytes as re-encoding its characters takes, so a name
// that is not well-formed UTF-8 would be saved cut short, without its terminator.
bool isWellFormedUtf8(const std::uint8_t* text, const std::uint8_t* textEnd) noexcept
{
    while (text < textEnd)
    {
        const auto lead = *text++;
        if (lead < 0x80)
            continue;

        // The bounds of the first continuation byte exclude overlong forms and code points
        // above U+10FFFF.
        int numContinuations = 0;
        std::uint8_t firstMin = 0x80;
        std::uint8_t firstMax = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            numContinuations = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            numContinuations = 2;
            if (lead == 0xe0)
                firstMin = 0xa0;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            numContinuations = 3;
            if (lead == 0xf0)
                firstMin = 0x90;
            if (lead == 0xf4)
                firstMax = 0x8f;
        }
        else
        {
            return false;
        }

        if (textEnd - text < numContinuations || *text < firstMin || *text > firstMax)
            return false;

        for (int i = 1; i < numContinuations; ++i)
            if ((text[i] & 0xc0) != 0x80)
                return false;

        text += numContinuations;
    }
    return true;
}

// Walks the bytes the way juce::ValueTree::readFromStream and juce::var::readFromStream consume
// them, without building anything. Every loop step consumes at least one byte or fails, so the
// walk is linear in the size of the data whatever its counts say; the recursion is cut off at
// maxValueTreeDataNesting.
class ValueTreeDataWalker
{
public:
    ValueTreeDataWalker(const std::uint8_t* data, std::size_t size) noexcept
        : start(data), next(data), end(data + size)
    {
    }

    std::size_t numBytesWalked() const noexcept { return static_cast<std::size_t>(next - start); }

    bool walkTree(int depth) noexcept
    {
        // JUCE's reader stops at a child whose type is empty and keeps what it read so far; that
        // is how a truncated state would be half applied, so an empty type fails here.
        if (depth > maxValueTreeDataNesting || !countEntry() || !skipName())
            return false;

        // A property takes at least a one-character name, its terminator and a one-byte size.
        std::uint32_t numProperties = 0;
        if (!readCount(numProperties, 3))
            return false;

        for (std::uint32_t i = 0; i < numProperties; ++i)
        {
            // JUCE's reader skips no value after an empty name, so it would take the value's
            // bytes for the next name.
            const auto* name = next;
            if (!countEntry() || !skipName())
                return false;
            propertyNames[i] = {reinterpret_cast<const char*>(name),
                                static_cast<std::size_t>(next - 1 - name)};
            if (!walkValue(depth + 1))
                return false;
        }

        // JUCE never writes a name twice in one tree. Its reader compares a repeated name's new
        // value with the old one, which for two empty binary values means memcmp on null
        // pointers: undefined behaviour.
        if (hasRepeatedName(numProperties))
            return false;

        // A child takes at least a one-character type, its terminator and two one-byte counts.
        std::uint32_t numChildren = 0;
        if (!readCount(numChildren, 4))
            return false;

        for (std::uint32_t i = 0; i < numChildren; ++i)
            if (!walkTree(depth + 1))
                return false;

        return true;
    }

private:
    // An array value found here would sit at this nesting depth.
    bool walkValue(int depth) noexcept
    {
        std::uint32_t numBytes = 0;
        if (!readCompressedInt(numBytes))
            return false;

        if (numBytes == 0) // a void value
            return true;

        if (numBytes > remaining())
            return false;

        const auto marker = *next++;
        const auto contentSize = numBytes - 1;

        switch (marker)
        {
            // JUCE reads a fixed number of bytes for these whatever size was declared, so a size
            // that disagrees would shift everything after it.
            case intMarker:
                return contentSize == 4 && skip(4);
            case int64Marker:
                return contentSize == 8 && skip(8);
            case doubleMarker:
                return contentSize == 8 && skipNumber();
            case boolTrueMarker:
            case boolFalseMarker:
                return contentSize == 0;
            case arrayMarker:
                return walkArray(depth, next + contentSize);
            case stringMarker:
            case binaryMarker:
            case undefinedMarker: // which JUCE's reader does not know either
            default:              // JUCE's reader skips a marker it does not know by its size
                return skip(contentSize);
        }
    }

    // Sorts the first count names; a tree holds at most maxValueTreeDataEntries of them, and a
    // comparison stops at the shorter name, so this stays well within the time of a walk.
    bool hasRepeatedName(std::uint32_t count) noexcept
    {
        const auto first = propertyNames.begin();
        const auto last = first + count;
        std::sort(first, last);
        return std::adjacent_find(first, last) != last;
    }

    bool walkArray(int depth, const std::uint8_t* arrayEnd) noexcept
    {
        if (depth > maxValueTreeDataNesting)
            return false;

        // JUCE reads the elements without looking at the declared size; they have to fill it
        // exactly, or the reader and this walk would part ways.
        std::uint32_t numElements = 0;
        if (!readCompressedInt(numElements) || next > arrayEnd ||
            numElements > static_cast<std::size_t>(arrayEnd - next))
            return false;

        for (std::uint32_t i = 0; i < numElements; ++i)
            if (!walkValue(depth + 1))
                return false;

        return next == arrayEnd;
    }

    // JUCE turns a double into text, as it does to compare it with a string or to read an "id",
    // by casting it to int first, which is undefined for NaN.
    bool skipNumber() noexcept
    {
        if (remaining() < 8)
            return false;

        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(next[i]) << (8 * i);

        next += 8;
        constexpr std::uint64_t exponentBits = 0x7ff0000000000000;
        constexpr std::uint64_t mantissaBits = 0x000fffffffffffff;
        const auto isNaN = (bits & exponentBits) == exponentBits && (bits & mantissaBits) != 0;
        return !isNaN;
    }

    // A non-empty string with its terminator, as readString sees it; JUCE's reader would take
    // the end of the data for a terminator, which here counts as truncation.
    bool skipName() noexcept
    {
        const auto* terminator =
            static_cast<const std::uint8_t*>(std::memchr(next, 0, remaining()));
        if (terminator == nullptr || terminator == next || !isWellFormedUtf8(next, terminator))
            return false;

        next = terminator + 1;
        return true;
    }

    // Mirrors InputStream::readCompressedInt, accepting only what writeCompressedInt writes for
    // a count or a size: at most four bytes, no sign (the top bit of the first byte, which makes
    // it exceed four), and small enough to stay positive as JUCE's int.
    bool readCompressedInt(std::uint32_t& value) noexcept
    {
        if (next == end)
            return false;

        const auto numBytes = *next++;
        if (numBytes > 4 || numBytes > remaining())
            return false;

        value = 0;
        for (std::uint8_t i = 0; i < numBytes; ++i)
            value |= static_cast<std::uint32_t>(next[i]) << (8 * i);

        next += numBytes;
        return value <= static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    }

    bool readCount(std::uint32_t& count, std::size_t minBytesEach) noexcept
    {
        return readCompressedInt(count) && count <= remaining() / minBytesEach;
    }

    bool countEntry() noexcept
    {
        if (entriesLeft == 0)
            return false;

        --entriesLeft;
        return true;
    }

    bool skip(std::size_t numBytes) noexcept
    {
        if (numBytes > remaining())
            return false;

        next += numBytes;
        return true;
    }

    std::size_t remaining() const noexcept { return static_cast<std::size_t>(end - next); }

    const std::uint8_t* const start;
    const std::uint8_t* next;
    const std::uint8_t* const end;
    int entriesLeft = maxValueTreeDataEntries;

    // The property names of the tree being walked; its children are walked only after the
    // check for repeats, so one buffer serves every level.
    std::array<std::string_view, maxValueTreeDataEntries> propertyNames;
};
} // namespace

std::size_t measureValueTreeData(const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return 0;

    ValueTreeDataWalker walker(static_cast<const std::uint8_t*>(data), size);
    return walker.walkTree(1) ? walker.numBytesWalked() : 0;
}

bool isWellFormedValueTreeData(const void* data, std::size_t size) noexcept
{
    return measureValueTreeData(data, size) != 0;
}
