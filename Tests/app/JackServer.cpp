/*
 * Starts a private jackd on the dummy back end under a name taken from the test's process ID,
 * waits until it accepts clients, and stops it on destruction. It also deletes jackd's files in
 * /dev/shm: before starting, those of servers whose test process no longer exists, and after
 * stopping, those of this server.
 */
#include "JackServer.h"

#include "WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <jack/jack.h>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace
{
void ignoreJackMessage(const char*) {}

const std::filesystem::path sharedMemoryFolder{"/dev/shm"};

// jackd's files are named jack_<server>_... and jack_sem.<uid>_<server>_...
bool belongsToServer(const std::string& fileName, const std::string& serverName)
{
    // For the name pelmora-test-4321, this matches both jack_pelmora-test-4321_x and
    // jack_sem.1000_pelmora-test-4321_x.
    return fileName.starts_with("jack_" + serverName + "_") ||
           (fileName.starts_with("jack_sem.") &&
            fileName.find("_" + serverName + "_") != std::string::npos);
}
} // namespace

void JackServer::removeServerFiles(const std::string& serverName)
{
    // Errors go into error instead of throwing, so a missing folder or a file that is already gone
    // is passed over.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sharedMemoryFolder, error))
        if (belongsToServer(entry.path().filename().string(), serverName))
            std::filesystem::remove(entry.path(), error);
}

void JackServer::removeFilesOfEndedRuns()
{
    // Group 2 is the process ID: jack_sem.1000_pelmora-test-4321_x gives 4321. The optional sem
    // part lets both kinds of file match.
    const std::regex ourName(std::string("jack_(sem\\.[0-9]+_)?") + namePrefix + "([0-9]+)_.*");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sharedMemoryFolder, error))
    {
        std::smatch match;
        const auto fileName = entry.path().filename().string();
        if (!std::regex_match(fileName, match, ourName))
            continue;
        // The number is the test process's; its jackd died with it.
        const auto pid = static_cast<pid_t>(std::stol(match[2].str()));
        // Signal 0 only checks that the process exists, and ESRCH means it is gone. A process that
        // exists but refuses the check, with EPERM, keeps its files.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            std::filesystem::remove(entry.path(), error);
    }
}

JackServer::JackServer(const std::filesystem::path& logFile)
    : name(namePrefix + std::to_string(::getpid()))
{
    removeFilesOfEndedRuns();

    SpawnedProcess::Options options;
    // --sync: the server waits for every client in each cycle, so no period of the test signal is
    // skipped when the machine is busy.
    options.arguments = {"jackd",
                         "--no-realtime",
                         "--sync",
                         "--name",
                         name,
                         "-d",
                         "dummy",
                         "--rate",
                         std::to_string(sampleRate),
                         "--period",
                         std::to_string(periodFrames),
                         "--capture",
                         "2",
                         "--playback",
                         "2"};
    // jackd gets only these variables; of the test's own environment it sees just PATH and HOME.
    options.environment = {"PATH=" + getEnvironmentVariable("PATH", "/usr/bin:/bin"),
                           "HOME=" + getEnvironmentVariable("HOME", "/tmp"),
                           "JACK_NO_AUDIO_RESERVATION=1"};
    options.logFile = logFile;
    server = std::make_unique<SpawnedProcess>(options);

    // libjack reports every failed attempt to connect on stderr; the loop below expects those.
    jack_set_error_function(ignoreJackMessage);
    jack_set_info_function(ignoreJackMessage);

    waitUntil(
        [this]
        {
            jack_status_t status{};
            // Client names share one namespace across servers; see JackProbe.
            if (auto* client = jack_client_open(
                    ("wait-" + name).c_str(),
                    static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                    name.c_str()))
            {
                jack_client_close(client);
                return true;
            }
            // When jackd has already exited, the lambda throws with jackd's log instead of
            // returning false.
            if (!server->isRunning())
                throw std::runtime_error("jackd exited before accepting clients; its log:\n" +
                                         server->readLog());
            return false;
        },
        std::chrono::seconds(15),
        [this] { return "jackd did not accept clients; its log:\n" + server->readLog(); });
}

JackServer::~JackServer()
{
    // The server is stopped first, so the files removed next belong to a server that no longer
    // runs.
    server->stop();
    removeServerFiles(name);
}
