/*
 * Defines the logger that turns unexpected JUCE assertion messages into test failures, the scope
 * that marks assertions as expected and counts them, and the environment that installs the logger
 * and starts JUCE around all tests.
 */
#include "JuceAssertions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <iostream>

JuceAssertionLogger& JuceAssertionLogger::instance()
{
    // One logger for the whole process, built on first use.
    static JuceAssertionLogger logger;
    return logger;
}

void JuceAssertionLogger::logMessage(const juce::String& message)
{
    std::cerr << message << std::endl;

    // Other log messages are only printed.
    if (!message.startsWith("JUCE Assertion failure"))
        return;

    // While any scope is alive, assertions are counted instead of failing; nested scopes share the
    // one counter.
    if (expectedScopes.load() > 0)
        ++expectedCount;
    else
        ADD_FAILURE() << "unexpected " << message;
}

// count() reports only assertions logged after this snapshot.
ExpectedJuceAssertions::ExpectedJuceAssertions() noexcept
    : startCount(JuceAssertionLogger::instance().expectedCount.load())
{
    ++JuceAssertionLogger::instance().expectedScopes;
}

ExpectedJuceAssertions::~ExpectedJuceAssertions()
{
    --JuceAssertionLogger::instance().expectedScopes;
}

int ExpectedJuceAssertions::count() const noexcept
{
    return JuceAssertionLogger::instance().expectedCount.load() - startCount;
}

namespace
{
// JUCE's parameter state starts timers, which need a message manager; the test thread plays the
// message thread, as the app's main thread does.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce::Logger::setCurrentLogger(&JuceAssertionLogger::instance());
        // The logger is installed before JUCE starts, and TearDown undoes the two steps in reverse
        // order.
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juceInit.reset();
        juce::Logger::setCurrentLogger(nullptr);
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
    return RUN_ALL_TESTS();
}
