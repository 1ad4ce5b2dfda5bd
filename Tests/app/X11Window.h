#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Pixels of one window, 0xRRGGBB, row by row.
struct WindowPixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;

    std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
    bool operator==(const WindowPixels&) const = default;
};

// A connection to an X display, for finding, photographing and closing a top-level window the way
// a user's window manager would. X's own headers stay inside the .cpp: their macros clash with
// JUCE's and GoogleTest's names.
class X11Connection
{
public:
    // Throws std::runtime_error when the display cannot be opened.
    explicit X11Connection(const std::string& displayName);
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Creates the atoms of the window-manager protocols (WM_PROTOCOLS, WM_DELETE_WINDOW, ...),
    // as any window manager does. JUCE only uses those that already exist when it starts, so on a
    // bare X server its windows would never hear a close request.
    void createWindowManagerAtoms();

    // The mapped top-level window with this title, if there is one.
    std::optional<unsigned long> findViewableWindow(const std::string& title);

    WindowPixels capture(unsigned long window);

    // Asks the window to close, as a click on a window manager's close button does
    // (WM_DELETE_WINDOW).
    void requestClose(unsigned long window);

private:
    void* display = nullptr;
};
