#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A child process in a process group of its own. Whatever happens to the test, the group goes with
// this object, and the kernel kills the child if the test process itself dies, so no server or app
// outlives a failed run.
class SpawnedProcess
{
public:
    struct Options
    {
        std::vector<std::string> arguments;   // [0] is the program, looked up on PATH
        std::vector<std::string> environment; // "NAME=value", the child's whole environment
        std::filesystem::path logFile;        // takes standard output and standard error
        int inheritedDescriptor = -1;         // stays open in the child under the same number
    };

    // Throws std::runtime_error when the program cannot be started.
    explicit SpawnedProcess(const Options& options);
    ~SpawnedProcess();

    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    struct ExitStatus
    {
        bool exitedNormally = false;
        int code = 0;   // when it exited normally
        int signal = 0; // when a signal ended it

        bool isCleanExit() const noexcept { return exitedNormally && code == 0; }
        std::string describe() const;
    };

    bool isRunning();

    // Sends the signal to the child alone, as a user's Ctrl-C would reach the app.
    void sendSignal(int signalNumber) noexcept;

    // How the child ended. Throws std::runtime_error, with the child's log, when the time runs
    // out first.
    ExitStatus waitForExit(std::chrono::milliseconds timeout);

    // SIGTERM to the whole group, SIGKILL after a grace period; reaps the child.
    void stop() noexcept;

    std::string readLog() const;

private:
    // The child is reaped only in stop(): until then its pid, and so its group's id, cannot be
    // reused, which makes signalling the group safe.
    pid_t pid = -1;
    bool reaped = false;
    std::optional<ExitStatus> exitStatus;
    std::string program;
    std::filesystem::path logFile;
};

// The environment variable's value, or the fallback when it is not set.
std::string getEnvironmentVariable(const char* name, const std::string& fallback = {});
