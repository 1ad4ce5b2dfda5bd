// Feeds arbitrary bytes to the processor's state loader, as a settings file or a state file from
// outside would.

#include "PluginProcessor.h"
#include "ValueTreeDataCheck.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>

// Called by name from the sanitiser and libFuzzer runtimes, which ship no header for them.
extern "C" const char* __ubsan_default_options();
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Sanitiser findings must stop the run, or libFuzzer would not notice them; set here so that a
// run by hand behaves like the one ctest makes.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace
{
// A JUCE assertion only writes a line to the log, which a fuzzer never reads: make it a crash.
class AbortOnJuceAssertion : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        std::cerr << message << std::endl;
        if (message.startsWith("JUCE Assertion failure"))
            std::abort();
    }
};

// Set up once, as JUCE's wrapper sets up its processor before it restores a state.
struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger(&logger);
        processor.setRateAndBufferSizeDetails(44100.0, 512);
    }

    ~Harness() { juce::Logger::setCurrentLogger(nullptr); }

    AbortOnJuceAssertion logger;
    juce::ScopedJuceInitialiser_GUI juceInit;
    _7VornAudioProcessor processor;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Harness harness;

    // Whatever the check lets through, JUCE's reader must read whole and stop where it stops.
    if (const auto measured = measureValueTreeData(data, size); measured != 0)
    {
        juce::MemoryInputStream in(data, size, false);
        const auto tree = juce::ValueTree::readFromStream(in);
        if (!tree.isValid() || static_cast<std::size_t>(in.getPosition()) != measured)
        {
            std::cerr << "The check and JUCE's reader disagree on " << size << " bytes\n";
            std::abort();
        }
    }

    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;

    auto& processor = harness.processor;
    processor.setStateInformation(data, static_cast<int>(size));

    // The state saved now, as at quit, must load at the next start. (Inputs are far too short to
    // come near the entry limit with the children the parameter state adds.)
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    if (!isWellFormedValueTreeData(saved.getData(), saved.getSize()))
    {
        std::cerr << "The processor saved a state that it would not load\n";
        std::abort();
    }

    return 0;
}
