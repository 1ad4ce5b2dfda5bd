/*
 * Checks and adjusts a restored parameter tree in two passes over its children. The first pass
 * only tests that every value belonging to a known parameter is finite. The second pass runs only
 * when the first succeeds, and it clamps out-of-range values in place. Because no child is touched
 * before the whole tree has been checked, a rejected tree is left exactly as it came.
 */
#include "ParameterValueCheck.h"

#include <cmath>

namespace
{
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};

// The parameter state looks at every child, whatever its type, and reads the value as a float
// through the double that juce::var converts it to.
template <typename Visit>
bool forEachParameterValue(const juce::ValueTree& state,
                           const juce::AudioProcessorValueTreeState& parameters, Visit&& visit)
{
    for (auto child : state)
    {
        // Children without a value are skipped here; children whose ID names no parameter are
        // skipped below.
        if (!child.hasProperty(valueProperty))
            continue;

        if (const auto* parameter = parameters.getParameter(child[idProperty].toString()))
            if (!visit(child, parameter->getNormalisableRange(),
                       static_cast<double>(child[valueProperty])))
                return false;
    }
    return true;
}
} // namespace

bool conformParameterValues(juce::ValueTree& state,
                            const juce::AudioProcessorValueTreeState& parameters)
{
    const auto allFinite =
        forEachParameterValue(state, parameters,
                              [](const juce::ValueTree&, const juce::NormalisableRange<float>&,
                                 double value) { return std::isfinite(value); });
    if (!allFinite)
        return false;

    // The result is ignored, since this visitor always returns true.
    forEachParameterValue(
        state, parameters,
        [](juce::ValueTree child, const juce::NormalisableRange<float>& range, double value)
        {
            const auto clamped = juce::jlimit(static_cast<double>(range.start),
                                              static_cast<double>(range.end), value);
            // Only values the clamp actually changes are rewritten; in-range entries are left
            // untouched.
            if (clamped != value)
                child.setProperty(valueProperty, clamped, nullptr);
            return true;
        });
    return true;
}
