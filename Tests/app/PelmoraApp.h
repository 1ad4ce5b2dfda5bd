#pragma once

#include "SpawnedProcess.h"

#include <map>
#include <memory>
#include <optional>

// The plugin state by parameter ID, in the parameters' own units (a slope is its choice index).
using ParameterValues = std::map<std::string, double>;

// The values a fresh plugin starts with.
ParameterValues getDefaultParameterValues();

// The wrapper's "filterState" text for a state holding these values: the parameter tree written
// in JUCE's binary value-tree form, in JUCE's MemoryBlock Base64 form ("<size>.<chars>").
std::string encodeFilterState(const ParameterValues& values);

// The values of a "filterState" text, or nothing when it does not decode to a valid tree.
std::optional<ParameterValues> decodeFilterState(const std::string& text);

// What the test puts into the app's settings file.
struct AppSettings
{
    std::string jackServerName;             // empty: no audio setup at all
    std::optional<std::string> filterState; // absent: the app starts at its defaults
};

// The settings file that JUCE's standalone wrapper reads at start and writes at quit.
std::filesystem::path getSettingsFile(const std::filesystem::path& home);
void writeSettingsFile(const std::filesystem::path& home, const AppSettings& settings);

// The values of the settings file by key; nothing when it is missing or unreadable.
std::optional<std::map<std::string, std::string>>
readSettingsFile(const std::filesystem::path& home);

// How a run of the app ended, with everything it printed.
struct AppExit
{
    SpawnedProcess::ExitStatus status;
    std::string log;

    bool reportedLeaks() const;
    bool reportedAssertion() const;
};

// The built standalone app, running with a private HOME on a given display and JACK server.
class PelmoraApp
{
public:
    // Throws std::runtime_error when the app cannot be started.
    PelmoraApp(const std::filesystem::path& home, const std::string& display,
               const std::string& jackServerName, const std::filesystem::path& logFile);

    bool isRunning() { return process.isRunning(); }
    std::string readLog() const { return process.readLog(); }

    // Sends SIGINT and waits for the app to end; throws std::runtime_error when it does not.
    AppExit interrupt(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Waits for the app to end on its own (after its window was closed, say).
    AppExit waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    SpawnedProcess process;
};
