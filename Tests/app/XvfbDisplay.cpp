/*
 * Starts Xvfb with -displayfd pointed at a pipe whose write end the child inherits, waits for the
 * display number it writes, and then creates the window-manager atoms on that display. The pipe is
 * opened with O_CLOEXEC, so the child inherits only the descriptor passed through
 * inheritedDescriptor.
 */
#include "XvfbDisplay.h"

#include "X11Window.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace
{
struct Pipe
{
    int readEnd = -1;
    int writeEnd = -1;

    Pipe()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    ~Pipe()
    {
        closeWriteEnd();
        ::close(readEnd);
    }
    void closeWriteEnd()
    {
        if (writeEnd >= 0)
            ::close(writeEnd);
        writeEnd = -1;
    }
};
} // namespace

XvfbDisplay::XvfbDisplay(const std::filesystem::path& logFile)
{
    Pipe displayPipe;

    SpawnedProcess::Options options;
    options.arguments = {"Xvfb",      "-displayfd", std::to_string(displayPipe.writeEnd),
                         "-nolisten", "tcp",        "-noreset",
                         "-screen",   "0",          "1024x768x24",
                         "-nocursor"};
    // The child's environment is PATH alone, so nothing from the test's environment reaches Xvfb.
    options.environment = {"PATH=" + getEnvironmentVariable("PATH", "/usr/bin:/bin")};
    options.logFile = logFile;
    options.inheritedDescriptor = displayPipe.writeEnd;
    server = std::make_unique<SpawnedProcess>(options);
    // Once the parent's copy is closed, only Xvfb holds the write end, so read returns 0 when Xvfb
    // exits.
    displayPipe.closeWriteEnd();

    // Xvfb writes the display number once it accepts connections.
    std::string number;
    constexpr auto timeoutMs = 15000;
    pollfd pfd{displayPipe.readEnd, POLLIN, 0};
    while (number.empty() || number.back() != '\n')
    {
        // Each poll waits the full 15 s again, so a number that arrives in pieces can take longer
        // in all.
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            throw std::runtime_error("Xvfb did not report a display within 15 s; its log:\n" +
                                     server->readLog());
        char buffer[32];
        const auto got = ::read(displayPipe.readEnd, buffer, sizeof(buffer));
        if (got <= 0)
            throw std::runtime_error("Xvfb exited before reporting a display; its log:\n" +
                                     server->readLog());
        number.append(buffer, static_cast<size_t>(got));
    }
    // Drops the trailing newline: "1\n" gives the name ":1".
    number.pop_back();
    name = ":" + number;

    // Stands in for the window manager of a desktop; -noreset keeps the atoms after this
    // connection closes.
    X11Connection(name).createWindowManagerAtoms();
}
