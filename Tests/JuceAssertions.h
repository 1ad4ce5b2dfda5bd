#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Debug builds log every JUCE assertion through juce::Logger. The test runner installs a logger
// that turns each one into a test failure, unless a test declares that it expects them with
// an ExpectedJuceAssertions scope.
class JuceAssertionLogger : public juce::Logger
{
public:
    static JuceAssertionLogger& instance();

    void logMessage(const juce::String& message) override;

    std::atomic<int> expectedScopes{0};
    std::atomic<int> expectedCount{0};
};

class ExpectedJuceAssertions
{
public:
    ExpectedJuceAssertions() noexcept;
    ~ExpectedJuceAssertions();

    // Assertions that fired since this scope began.
    int count() const noexcept;

private:
    int startCount;
};
