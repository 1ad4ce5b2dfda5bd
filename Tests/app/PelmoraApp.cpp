/*
 * Builds what the standalone app under test reads and writes: the wrapper's settings file in
 * JUCE's PROPERTIES XML, and the Base64 filter state stored in it. It also starts the built app as
 * a child process with a private environment. A test writes the settings, runs the app, ends it by
 * SIGINT or waits for it to quit, then reads the settings back and decodes filterState.
 */
#include "PelmoraApp.h"

#include "support/StateTrees.h"

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <fstream>
#include <stdexcept>

#ifndef PELMORA_APP_PATH
#error "PELMORA_APP_PATH must name the built standalone app"
#endif

ParameterValues getDefaultParameterValues()
{
    return {{"LowCut Freq", 20.0}, {"HighCut Freq", 20000.0}, {"Peak Freq", 750.0},
            {"Peak Gain", 0.0},    {"Peak Quality", 1.0},     {"LowCut Slope", 0.0},
            {"HighCut Slope", 0.0}};
}

std::string encodeFilterState(const ParameterValues& values)
{
    return toBytes(parameterTree(values)).toBase64Encoding().toStdString();
}

std::optional<ParameterValues> decodeFilterState(const std::string& text)
{
    juce::MemoryBlock data;
    // Text that is not valid Base64, or that decodes to no bytes, gives nothing. A valid tree
    // without PARAM children gives an empty map instead.
    if (!data.fromBase64Encoding(juce::String(text)) || data.getSize() == 0)
        return std::nullopt;

    const auto tree = juce::ValueTree::readFromData(data.getData(), data.getSize());
    if (!tree.isValid())
        return std::nullopt;

    ParameterValues values;
    // Children of other types, or children lacking id or value, are skipped; a repeated id keeps
    // the last value.
    for (const auto& child : tree)
        if (child.hasType("PARAM") && child.hasProperty("id") && child.hasProperty("value"))
            values[child["id"].toString().toStdString()] = static_cast<double>(child["value"]);
    return values;
}

std::filesystem::path getSettingsFile(const std::filesystem::path& home)
{
    return home / ".config" / "Pelmora.settings";
}

void writeSettingsFile(const std::filesystem::path& home, const AppSettings& settings)
{
    // Creates the .config folder first, so writing succeeds in a fresh, empty home.
    std::filesystem::create_directories(getSettingsFile(home).parent_path());

    juce::XmlElement properties("PROPERTIES");
    // Without a server name the file gets no audioSetup entry.
    if (!settings.jackServerName.empty())
    {
        // The dummy back end's "system" client stands for the sound card; the test connects its
        // own client to the app's ports beside it.
        auto* setup = properties.createNewChildElement("VALUE");
        setup->setAttribute("name", "audioSetup");
        auto* device = setup->createNewChildElement("DEVICESETUP");
        device->setAttribute("deviceType", "JACK");
        device->setAttribute("audioOutputDeviceName", "system");
        device->setAttribute("audioInputDeviceName", "system");
        device->setAttribute("audioDeviceInChans", "11");
        device->setAttribute("audioDeviceOutChans", "11");
    }

    // Off, or the wrapper would silence the inputs and show its feedback warning above the editor.
    auto* mute = properties.createNewChildElement("VALUE");
    mute->setAttribute("name", "shouldMuteInput");
    mute->setAttribute("val", "0");

    if (settings.filterState)
    {
        auto* state = properties.createNewChildElement("VALUE");
        state->setAttribute("name", "filterState");
        // Stored as given, so a test can also write text that does not decode.
        state->setAttribute("val", juce::String(*settings.filterState));
    }

    if (!properties.writeTo(juce::File(getSettingsFile(home).string())))
        throw std::runtime_error("cannot write " + getSettingsFile(home).string());
}

std::optional<std::map<std::string, std::string>>
readSettingsFile(const std::filesystem::path& home)
{
    // A missing or unparsable file, or a root other than PROPERTIES, gives nothing.
    const auto xml = juce::XmlDocument::parse(juce::File(getSettingsFile(home).string()));
    if (xml == nullptr || !xml->hasTagName("PROPERTIES"))
        return std::nullopt;

    std::map<std::string, std::string> values;
    for (const auto* value : xml->getChildWithTagNameIterator("VALUE"))
    {
        // A value held as an element, such as audioSetup's DEVICESETUP, comes back as that
        // element's XML on one line; any other value gives its val attribute. A repeated name
        // keeps the last entry.
        const auto* child = value->getFirstChildElement();
        values[value->getStringAttribute("name").toStdString()] =
            (child != nullptr ? child->toString(juce::XmlElement::TextFormat().singleLine())
                              : value->getStringAttribute("val"))
                .toStdString();
    }
    return values;
}

bool AppExit::reportedLeaks() const
{
    // Scans the whole log, so a match anywhere in the app's output counts.
    return log.find("*** Leaked objects detected") != std::string::npos;
}

bool AppExit::reportedAssertion() const
{
    return log.find("JUCE Assertion failure") != std::string::npos;
}

namespace
{
SpawnedProcess::Options makeAppOptions(const std::filesystem::path& home,
                                       const std::string& display,
                                       const std::string& jackServerName,
                                       const std::filesystem::path& logFile)
{
    SpawnedProcess::Options options;
    options.arguments = {PELMORA_APP_PATH};
    // A whole environment of its own: nothing of the user's desktop, sound server or settings.
    options.environment = {"HOME=" + home.string(),
                           "DISPLAY=" + display,
                           "PATH=" + getEnvironmentVariable("PATH", "/usr/bin:/bin"),
                           "JACK_DEFAULT_SERVER=" + jackServerName,
                           "JACK_NO_START_SERVER=1",
                           "JACK_NO_AUDIO_RESERVATION=1",
                           "LANG=C.UTF-8"};
    options.logFile = logFile;
    return options;
}
} // namespace

PelmoraApp::PelmoraApp(const std::filesystem::path& home, const std::string& display,
                       const std::string& jackServerName, const std::filesystem::path& logFile)
    : process(makeAppOptions(home, display, jackServerName, logFile))
{
}

AppExit PelmoraApp::interrupt(std::chrono::milliseconds timeout)
{
    // The signal goes to the app's process only, and waitForExit then throws when the app outlives
    // the timeout.
    process.sendSignal(SIGINT);
    return waitForExit(timeout);
}

AppExit PelmoraApp::waitForExit(std::chrono::milliseconds timeout)
{
    const auto status = process.waitForExit(timeout);
    // The log is read after the exit, so it holds everything the app printed.
    return {status, process.readLog()};
}
