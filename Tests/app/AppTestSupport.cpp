/*
 * Helpers for the app tests: naming a test, trimming app logs for failure messages and checking
 * how the app exited and what state it saved.
 */
#include "AppTestSupport.h"

#include <cmath>
#include <deque>
#include <sstream>

std::string currentTestName()
{
    // Must be called while a test is running, because info is dereferenced without a check.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

std::string summariseLog(const std::string& log)
{
    constexpr size_t keptLines = 40;
    std::deque<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
    {
        // Lines are skipped before they are kept, so noise lines never push useful lines out of
        // the 40-line window.
        if (line.find("X returned BadAtom") != std::string::npos)
            continue;
        lines.push_back(line);
        if (lines.size() > keptLines)
            lines.pop_front();
    }

    std::string text = "--- app log (last lines) ---\n";
    for (const auto& line : lines)
        text += line + "\n";
    return text + "---";
}

std::string withAppLog(const PelmoraApp& app, const std::string& what)
{
    return what + "\n" + summariseLog(app.readLog());
}

void expectCleanExit(const AppExit& exit, const std::string& how)
{
    EXPECT_TRUE(exit.status.isCleanExit())
        << "after " << how << " the app " << exit.status.describe() << "\n"
        << summariseLog(exit.log);
    EXPECT_FALSE(exit.reportedLeaks()) << "JUCE reported leaked objects after " << how << "\n"
                                       << summariseLog(exit.log);
    EXPECT_FALSE(exit.reportedAssertion()) << "a JUCE assertion fired in the app\n"
                                           << summariseLog(exit.log);
}

void expectSameValues(const ParameterValues& actual, const ParameterValues& expected)
{
    // The ASSERTs return from this function only; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << "the state holds another set of parameters";
    for (const auto& [id, value] : expected)
    {
        const auto found = actual.find(id);
        ASSERT_NE(found, actual.end()) << "the state lacks \"" << id << "\"";
        // The tolerance is relative, but never below 1e-6: a value of 20000 allows 0.02.
        EXPECT_NEAR(found->second, value, 1e-6 * std::max(1.0, std::abs(value))) << id;
    }
}
