// Writes the state fuzzer's seeds: states the processor saves itself, and one tree that holds a
// value of every type JUCE writes.

#include "PluginProcessor.h"
#include "support/StateTrees.h"

#include <iostream>

namespace
{
juce::MemoryBlock savedState(float normalisedValue)
{
    _7VornAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(44100.0, 512);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(normalisedValue);

    // The parameter state copies new values into its tree on a timer, and no message loop runs.
    processor.parameterState.copyState();

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    return state;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " SEED_DIRECTORY\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!directory.createDirectory())
        return 1;

    const auto write = [&directory](const char* name, const juce::MemoryBlock& bytes)
    { return directory.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize()); };

    const auto written = write("state-minimum", savedState(0.0f)) &&
                         write("state-middle", savedState(0.37f)) &&
                         write("state-maximum", savedState(1.0f)) &&
                         write("every-value-type", toBytes(treeWithEveryValueType()));
    return written ? 0 : 1;
}
