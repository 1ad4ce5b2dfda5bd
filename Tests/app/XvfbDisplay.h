#pragma once

#include "SpawnedProcess.h"

#include <memory>

// A private virtual X display. Xvfb picks a free display number itself (-displayfd), so parallel
// runs and stale lock files of crashed runs cannot collide with it; it listens on no TCP port.
class XvfbDisplay
{
public:
    // Throws std::runtime_error, with Xvfb's log, when the display does not come up in time.
    explicit XvfbDisplay(const std::filesystem::path& logFile);

    const std::string& getName() const noexcept { return name; } // ":N"

private:
    std::unique_ptr<SpawnedProcess> server;
    std::string name;
};
