#pragma once

#include "PelmoraApp.h"

#include <gtest/gtest.h>

// The name of the running test, for its artifact folder: "Suite.Test".
std::string currentTestName();

// The end of an app log without the X errors JUCE's window code prints when no window manager
// runs, for failure messages; the whole log stays in the test's artifact folder.
std::string summariseLog(const std::string& log);

// A failure message: what went wrong, then the end of the app's log as it is now.
std::string withAppLog(const PelmoraApp& app, const std::string& what);

// The app ended by itself with code 0, reported no leaked objects and hit no JUCE assertion.
void expectCleanExit(const AppExit& exit, const std::string& how);

// Both hold the same parameters with the same values.
void expectSameValues(const ParameterValues& actual, const ParameterValues& expected);
