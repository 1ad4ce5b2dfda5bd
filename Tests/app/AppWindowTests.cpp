#include "AppSession.h"
#include "AppTestSupport.h"
#include "WaitUntil.h"
#include "X11Window.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>

namespace
{
using namespace std::chrono_literals;

// The wrapper's window is a JUCE DocumentWindow that draws its own frame: without a window
// manager, and not resizable, a 1-pixel border around it and a 26-pixel title bar at the top.
constexpr int frameBorder = 1;
constexpr int titleBarHeight = 26;
constexpr int editorSize = 600;

constexpr std::uint32_t whiteSmoke = 0xF5F5F5;
constexpr std::uint32_t black = 0x000000;

struct WindowShot
{
    WindowPixels pixels;
    std::filesystem::path picture;
    AppExit exit;
};

void savePng(const WindowPixels& pixels, const std::filesystem::path& file)
{
    juce::Image image(juce::Image::RGB, pixels.width, pixels.height, false);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            image.setPixelAt(x, y, juce::Colour(0xFF000000 | pixels.at(x, y)));

    const juce::File target(file.string());
    target.deleteFile();
    juce::FileOutputStream out(target);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
        throw std::runtime_error("cannot write " + file.string());
}

bool isUniform(const WindowPixels& pixels)
{
    return std::all_of(pixels.rgb.begin(), pixels.rgb.end(),
                       [&](auto p) { return p == pixels.rgb.front(); });
}

// Starts the app, waits until its window shows and stops changing, keeps a picture of it in the
// test's artifact folder, and quits the app with SIGINT.
WindowShot photographAppWindow(const AppSession& session)
{
    writeSettingsFile(session.home, {session.jack.getName(), std::nullopt});
    auto app = session.startApp("app");
    X11Connection x11(session.display.getName());

    std::optional<unsigned long> window;
    waitUntil(
        [&]
        {
            window = x11.findViewableWindow("Pelmora");
            if (!window && !app->isRunning())
                throw std::runtime_error(
                    withAppLog(*app, "the app ended before showing its window"));
            return window.has_value();
        },
        30s, [&] { return withAppLog(*app, "no window \"Pelmora\" appeared"); });

    // Painting is asynchronous: take pictures until two in a row agree. A live spectrum may
    // never hold still, so after a few seconds two of the same size will do.
    const auto patientUntil = std::chrono::steady_clock::now() + 3s;
    WindowShot shot;
    waitUntil(
        [&]
        {
            const auto previous = std::exchange(shot.pixels, x11.capture(*window));
            const bool sameSize =
                shot.pixels.width == previous.width && shot.pixels.height == previous.height;
            return !isUniform(shot.pixels) &&
                   (shot.pixels == previous ||
                    (sameSize && std::chrono::steady_clock::now() >= patientUntil));
        },
        30s, [&] { return withAppLog(*app, "the window's picture did not settle"); }, 250ms);

    shot.picture = session.folder / "pelmora-window.png";
    savePng(shot.pixels, shot.picture);
    shot.exit = app->interrupt();
    return shot;
}

bool isOrange(std::uint32_t rgb)
{
    // Orange (0xFFA500) drawn with any coverage over black keeps its hue: green about 0.65 of red.
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r >= 0x60 && b <= 0x20 && g >= 0.55 * r && g <= 0.75 * r;
}

std::string hex(std::uint32_t rgb)
{
    return juce::String::toHexString(static_cast<int>(rgb)).paddedLeft('0', 6).toStdString();
}

TEST(AppWindowTest, ShowsItsWindowAndQuitsCleanlyOnSigint)
{
    const AppSession session(currentTestName());
    const auto shot = photographAppWindow(session);

    EXPECT_TRUE(std::filesystem::exists(shot.picture));
    EXPECT_GT(shot.pixels.width, 2 * frameBorder);
    EXPECT_GT(shot.pixels.height, titleBarHeight + 2 * frameBorder);
    expectCleanExit(shot.exit, "SIGINT");
}

TEST(AppWindowTest, ShowsTheEditorAt600By600WithItsColours)
{
    const AppSession session(currentTestName());
    const auto shot = photographAppWindow(session);
    expectCleanExit(shot.exit, "SIGINT");

    ASSERT_EQ(shot.pixels.width, editorSize + 2 * frameBorder) << "picture: " << shot.picture;
    ASSERT_EQ(shot.pixels.height, editorSize + titleBarHeight + 2 * frameBorder)
        << "picture: " << shot.picture;

    // Editor coordinates: the response display covers (0, 0, 600, 270), its plot frame is the
    // rectangle (20, 12, 560, 256) stroked 1 pixel wide, and a 5-pixel gap of background
    // separates the display from the knobs.
    const auto editorPixel = [&](int x, int y)
    { return shot.pixels.at(frameBorder + x, frameBorder + titleBarHeight + y); };

    for (const auto& [x, y] : {std::pair{10, 272}, {300, 272}, {590, 272}})
        EXPECT_EQ(hex(editorPixel(x, y)), hex(whiteSmoke))
            << "background in the gap below the display at (" << x << ", " << y << ")";

    for (const auto& [x, y] : {std::pair{50, 50}, {300, 110}, {450, 230}})
        EXPECT_EQ(hex(editorPixel(x, y)), hex(black))
            << "display away from grid, labels and curve at (" << x << ", " << y << ")";

    // The frame's line straddles two pixel rows or columns; either may carry it.
    struct FramePoint
    {
        const char* edge;
        int x1, y1, x2, y2;
    };
    for (const auto& p :
         {FramePoint{"top", 300, 11, 300, 12}, FramePoint{"bottom", 300, 267, 300, 268},
          FramePoint{"left", 19, 100, 20, 100}, FramePoint{"right", 579, 100, 580, 100}})
        EXPECT_TRUE(isOrange(editorPixel(p.x1, p.y1)) || isOrange(editorPixel(p.x2, p.y2)))
            << p.edge << " edge of the plot frame: " << hex(editorPixel(p.x1, p.y1)) << " at ("
            << p.x1 << ", " << p.y1 << "), " << hex(editorPixel(p.x2, p.y2)) << " at (" << p.x2
            << ", " << p.y2 << ")";
}
} // namespace
