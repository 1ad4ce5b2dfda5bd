/*
 * Implements X11Connection over Xlib, holding the Display as void* and casting it back with
 * toDisplay in each method. The constructor opens the display and installs an error handler that
 * swallows every X error for the whole process, so calls on a vanished window report failure by
 * return value instead of ending the test. findViewableWindow scans the root's children by the
 * title titleOf reads. capture converts each pixel to 0xRRGGBB through channel. requestClose sends
 * the WM_DELETE_WINDOW client message.
 */
#include "X11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdexcept>

namespace
{
Display* toDisplay(void* d) { return static_cast<Display*>(d); }

// Converts one channel of a TrueColor pixel to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask means the visual has no such channel; returning here also keeps the shift loop
    // below from running forever and avoids dividing by zero.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    // Scales the channel's full range to 0..255: for a 5-bit red mask 0xF800 the shift is 11 and
    // the maximum is 31, so a raw 31 becomes 31 * 255 / 31 = 255.
    const auto maximum = mask >> shift;
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255u / maximum);
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The window's title as raw bytes, whatever its text encoding: JUCE sets it as UTF-8, which
// XFetchName does not return.
std::string titleOf(Display* d, Window window)
{
    // The UTF-8 _NET_WM_NAME is tried first, and WM_NAME is the fallback.
    for (const auto* property : {"_NET_WM_NAME", "WM_NAME"})
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto result =
            XGetWindowProperty(d, window, XInternAtom(d, property, False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &count, &remaining, &data);
        if (result != Success || data == nullptr)
            continue;
        // Only 8-bit properties are taken as bytes; any other format gives an empty title, and the
        // next property is tried.
        std::string title(reinterpret_cast<const char*>(data), format == 8 ? count : 0);
        XFree(data);
        if (!title.empty())
            return title;
    }
    return {};
}
} // namespace

X11Connection::X11Connection(const std::string& displayName)
    : display(XOpenDisplay(displayName.c_str()))
{
    if (display == nullptr)
        throw std::runtime_error("cannot open X display " + displayName);

    // A window may vanish between listing and asking about it; that is no error here.
    XSetErrorHandler(ignoreXError);
}

X11Connection::~X11Connection() { XCloseDisplay(toDisplay(display)); }

void X11Connection::createWindowManagerAtoms()
{
    auto* d = toDisplay(display);
    for (const auto* name :
         {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE"})
        XInternAtom(d, name, False);
    XSync(d, False);
}

std::optional<unsigned long> X11Connection::findViewableWindow(const std::string& title)
{
    auto* d = toDisplay(display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree returns 0 on failure. Only direct children of the root are checked, so a window
    // inside a frame would not be found.
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<unsigned long> found;
    // The loop stops at the first match, so of several viewable windows with the same title the
    // earliest in stacking order wins.
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes{};
        if (titleOf(d, children[i]) == title &&
            XGetWindowAttributes(d, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

WindowPixels X11Connection::capture(unsigned long window)
{
    auto* d = toDisplay(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0)
        throw std::runtime_error("the window has gone");

    XImage* image = XGetImage(d, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        throw std::runtime_error("cannot read the window's pixels");

    WindowPixels pixels;
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    pixels.rgb.reserve(static_cast<size_t>(pixels.width * pixels.height));
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            // XGetPixel reads the pixel whatever the image's depth and byte order, and the masks
            // then split it into channels.
            const auto pixel = XGetPixel(image, x, y);
            pixels.rgb.push_back(channel(pixel, image->red_mask) << 16 |
                                 channel(pixel, image->green_mask) << 8 |
                                 channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

void X11Connection::requestClose(unsigned long window)
{
    auto* d = toDisplay(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    // Format 32 lets data.l carry the atom; the handler reads the protocol from l[0] and a
    // timestamp from l[1].
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    // XSendEvent only queues the request, so the flush delivers it now.
    XFlush(d);
}
