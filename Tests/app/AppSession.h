#pragma once

#include "JackServer.h"
#include "PelmoraApp.h"
#include "XvfbDisplay.h"

// What one test runs the app on: a folder of its own under the build tree (the app's HOME, every
// log and every picture, kept for inspection after a failure), a virtual display and a JACK server.
struct AppSession
{
    explicit AppSession(const std::string& testName);

    // Starts the app on the session's display and server; its log is <folder>/<runName>.log.
    std::unique_ptr<PelmoraApp> startApp(const std::string& runName) const;

    const std::filesystem::path folder;
    const std::filesystem::path home;
    XvfbDisplay display;
    JackServer jack;
};
