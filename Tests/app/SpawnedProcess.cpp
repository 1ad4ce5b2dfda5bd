/*
 * Starts a program as a child process with exactly the given arguments and environment, with its
 * output in a log file and its stdin on /dev/null, then tracks and ends it. The constructor forks
 * and execs, and learns of a failed exec through a close-on-exec pipe. isRunning looks at the exit
 * without reaping, so the child's ID and group stay valid until stop signals the group and reaps
 * the child.
 */
#include "SpawnedProcess.h"

#include "WaitUntil.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The pointers point into strings, which must outlive them until exec; the trailing null ends the
// array as execve expects.
std::vector<char*> toPointerArray(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string findProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return program;

    // PATH is the test's own, not the child's, and the first executable match wins.
    std::istringstream path(getEnvironmentVariable("PATH", "/usr/bin:/bin"));
    for (std::string dir; std::getline(path, dir, ':');)
    {
        const auto candidate = std::filesystem::path(dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    throw std::runtime_error("'" + program + "' is not installed (not found on PATH)");
}
} // namespace

SpawnedProcess::SpawnedProcess(const Options& options) : logFile(options.logFile)
{
    // Copies, so the pointers handed to execve point into strings that this constructor owns
    // across the fork.
    auto arguments = options.arguments;
    auto environment = options.environment;
    if (arguments.empty())
        throw std::runtime_error("SpawnedProcess: no program given");

    program = findProgram(arguments.front());
    auto argv = toPointerArray(arguments);
    auto envp = toPointerArray(environment);

    const int logFd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0)
        throw std::runtime_error("cannot create log file " + logFile.string() + ": " +
                                 std::strerror(errno));

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
    {
        ::close(logFd);
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }

    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // PR_SET_PDEATHSIG makes the child die with the test process. If the parent died before
        // prctl took effect, getppid no longer matches and the child leaves at once.
        if (::getppid() != parent)
            ::_exit(127);

        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        // Clears close-on-exec on this one descriptor, so it survives exec.
        if (options.inheritedDescriptor >= 0)
            ::fcntl(options.inheritedDescriptor, F_SETFD, 0);

        ::execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve failed; its errno goes to the parent through the pipe.
        const int error = errno;
        [[maybe_unused]] auto written = ::write(errorPipe[1], &error, sizeof(error));
        ::_exit(127);
    }

    // Saved before close can change errno.
    const int forkError = errno;
    ::close(logFd);
    ::close(errorPipe[1]);

    if (pid < 0)
    {
        ::close(errorPipe[0]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(forkError));
    }

    // Also set here, so that a signal to the group cannot miss a child that has not run yet.
    ::setpgid(pid, pid);

    int execError = 0;
    // Blocks until the child execs or exits: a successful exec closes the pipe's write end and
    // read returns 0, while a failed one delivers its errno.
    const auto bytes = ::read(errorPipe[0], &execError, sizeof(execError));
    ::close(errorPipe[0]);
    if (bytes == static_cast<ssize_t>(sizeof(execError)))
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(execError));
    }
}

SpawnedProcess::~SpawnedProcess() { stop(); }

bool SpawnedProcess::isRunning()
{
    if (pid <= 0 || exitStatus)
        return false;

    // Peek without reaping (WNOWAIT), see the member comment.
    siginfo_t info{};
    // With WNOHANG a running child leaves si_pid at 0, and true is returned. WNOWAIT leaves an
    // ended child unreaped, so its ID cannot pass to another process before stop.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid)
        return true;

    ExitStatus status;
    status.exitedNormally = info.si_code == CLD_EXITED;
    (status.exitedNormally ? status.code : status.signal) = info.si_status;
    exitStatus = status;
    return false;
}

void SpawnedProcess::sendSignal(int signalNumber) noexcept
{
    if (isRunning())
        ::kill(pid, signalNumber);
}

SpawnedProcess::ExitStatus SpawnedProcess::waitForExit(std::chrono::milliseconds timeout)
{
    waitUntil([this] { return !isRunning(); }, timeout,
              [this] { return program + " did not end; its log:\n" + readLog(); },
              std::chrono::milliseconds(10));
    return *exitStatus;
}

void SpawnedProcess::stop() noexcept
{
    if (pid <= 0 || reaped)
        return;

    // Helpers the child started (Xvfb's keymap compiler, say) share its group; they go too, even
    // when the child itself has already ended.
    if (isRunning())
    {
        ::kill(-pid, SIGTERM);
        try
        {
            waitUntil([this] { return !isRunning(); }, std::chrono::seconds(3),
                      "the child did not end on SIGTERM", std::chrono::milliseconds(10));
        }
        catch (const std::runtime_error&)
        {
            // SIGKILL follows either way.
        }
    }
    ::kill(-pid, SIGKILL);

    int status = 0;
    ::waitpid(pid, &status, 0);
    reaped = true;
}

std::string SpawnedProcess::readLog() const
{
    std::ifstream in(logFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SpawnedProcess::ExitStatus::describe() const
{
    if (exitedNormally)
        return "exited with code " + std::to_string(code);
    return "was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

std::string getEnvironmentVariable(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // A variable set to an empty string returns empty, not the fallback.
    return value != nullptr ? std::string(value) : fallback;
}
