/*
 * Gives each test a fresh folder holding the app's HOME and the display and JACK logs, and
 * launches the app with its own log there.
 */
#include "AppSession.h"

#ifndef PELMORA_APP_ARTIFACTS_DIR
#error "PELMORA_APP_ARTIFACTS_DIR must name the folder for the tests' artifacts"
#endif

namespace
{
std::filesystem::path makeEmptyFolder(const std::string& testName)
{
    const auto folder = std::filesystem::path(PELMORA_APP_ARTIFACTS_DIR) / testName;
    // Clearing the folder first keeps a previous run's settings and logs out of this run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    return folder;
}
} // namespace

// Members initialise in declaration order, so folder must come before home, which is built from
// it.
AppSession::AppSession(const std::string& testName)
    : folder(makeEmptyFolder(testName)), home(folder / "home"), display(folder / "xvfb.log"),
      jack(folder / "jackd.log")
{
}

std::unique_ptr<PelmoraApp> AppSession::startApp(const std::string& runName) const
{
    return std::make_unique<PelmoraApp>(home, display.getName(), jack.getName(),
                                        folder / (runName + ".log"));
}
