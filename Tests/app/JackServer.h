#pragma once

#include "SpawnedProcess.h"

#include <memory>

// A private JACK server on the dummy back end: no realtime scheduling, no sound card, and a server
// name of its own, so no other JACK server or client on the machine sees it.
class JackServer
{
public:
    static constexpr int sampleRate = 48000;
    static constexpr int periodFrames = 1024;

    // Throws std::runtime_error, with jackd's log, when the server does not accept clients in time.
    explicit JackServer(const std::filesystem::path& logFile);
    ~JackServer();

    const std::string& getName() const noexcept { return name; }

private:
    static constexpr auto namePrefix = "pelmora-test-";

    // jackd leaves its files in /dev/shm behind when it is killed; these go once their test
    // process has gone.
    static void removeServerFiles(const std::string& serverName);
    static void removeFilesOfEndedRuns();

    std::string name;
    std::unique_ptr<SpawnedProcess> server;
};
