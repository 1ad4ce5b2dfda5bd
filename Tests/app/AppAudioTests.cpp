#include "AppSession.h"
#include "AppTestSupport.h"
#include "JackProbe.h"
#include "WaitUntil.h"
#include "X11Window.h"
#include "support/AnalyticResponses.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
using namespace std::chrono_literals;
using Stimulus = JackProbe::Stimulus;

constexpr float toneAmplitude = 0.5f;
// 0.256 s at 48 kHz: long after the slowest filter here (the 20 Hz low cut, time constant about
// 11 ms) has forgotten the previous signal.
constexpr int settleFrames = 12288;
// 0.2 s: whole cycles of every test tone at 48 kHz, so one correlation gives a tone's amplitude.
constexpr int windowFrames = 9600;
constexpr auto jackTimeout = 10s;
constexpr auto startTimeout = 20s;

const std::string appInputs[2]{"Pelmora:in_1", "Pelmora:in_2"};
const std::string appOutputs[2]{"Pelmora:out_1", "Pelmora:out_2"};
const std::vector<std::string> appPorts{appInputs[0], appInputs[1], appOutputs[0], appOutputs[1]};

double toDecibels(double gain) { return 20.0 * std::log10(std::max(gain, 1e-15)); }

// The whole chain's magnitude for settings whose bell is flat (0 dB), as it is in these tests.
double expectedMagnitude(const ParameterValues& values, double frequency, double sampleRate)
{
    const auto orderOf = [&](const char* slopeId)
    { return 2 * (static_cast<int>(values.at(slopeId)) + 1); };
    return butterworthMagnitude(Butterworth::highPass, orderOf("LowCut Slope"),
                                values.at("LowCut Freq"), frequency, sampleRate) *
           butterworthMagnitude(Butterworth::lowPass, orderOf("HighCut Slope"),
                                values.at("HighCut Freq"), frequency, sampleRate);
}

// Energy of the chain's impulse response, by Parseval: the mean of |H|^2 over 0 to Nyquist.
double expectedImpulseEnergy(const ParameterValues& values, double sampleRate)
{
    constexpr int steps = 200000;
    double sum = 0.0;
    for (int k = 0; k < steps; ++k)
    {
        const double frequency = (k + 0.5) / steps * sampleRate / 2.0;
        sum += std::pow(expectedMagnitude(values, frequency, sampleRate), 2.0);
    }
    return sum / steps;
}

// Amplitude of the tone in the samples, by correlation over a whole number of its cycles.
double toneAmplitudeIn(const std::vector<float>& samples, size_t begin, size_t count,
                       double frequency, double sampleRate)
{
    double inPhase = 0.0, quadrature = 0.0;
    for (size_t n = 0; n < count; ++n)
    {
        const double angle =
            2.0 * std::numbers::pi * frequency * static_cast<double>(n) / sampleRate;
        inPhase += samples[begin + n] * std::cos(angle);
        quadrature += samples[begin + n] * std::sin(angle);
    }
    return 2.0 * std::hypot(inPhase, quadrature) / static_cast<double>(count);
}

struct ToneGains
{
    double decibels[2]{}; // left, right output over the tone's input level
    bool steady = false;
};

// Plays the tone into both inputs and measures both outputs over two windows; the measurement
// counts once the two agree, which shows the filters have settled.
ToneGains measureTone(JackProbe& probe, double frequency)
{
    const double sampleRate = probe.getSampleRate();
    ToneGains gains;
    for (int attempt = 0; attempt < 3 && !gains.steady; ++attempt)
    {
        const auto recording =
            probe.play({Stimulus::Shape::sine, frequency, toneAmplitude, true, true}, settleFrames,
                       2 * windowFrames, jackTimeout);
        gains.steady = true;
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& samples = channel == 0 ? recording.left : recording.right;
            double halves[2];
            for (int half = 0; half < 2; ++half)
                halves[half] =
                    toDecibels(toneAmplitudeIn(samples, static_cast<size_t>(half * windowFrames),
                                               windowFrames, frequency, sampleRate) /
                               toneAmplitude);
            gains.decibels[channel] = halves[1];
            gains.steady = gains.steady && (std::abs(halves[0] - halves[1]) < 0.01 ||
                                            std::max(halves[0], halves[1]) < -80.0);
        }
    }
    return gains;
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (const auto s : samples)
        peak = std::max(peak, std::abs(s));
    return peak;
}

double energyOf(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const auto s : samples)
        sum += static_cast<double>(s) * s;
    return sum;
}

ParameterValues lowCutAt1kHz48dB()
{
    auto values = getDefaultParameterValues();
    values["LowCut Freq"] = 1000.0;
    values["LowCut Slope"] = 3.0; // 48 dB/oct
    return values;
}

class AppAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = std::make_unique<AppSession>(currentTestName());
        probe = std::make_unique<JackProbe>(session->jack.getName());
    }

    void TearDown() override
    {
        // Clients before their server, the server before the display.
        app.reset();
        probe.reset();
        session.reset();
    }

    // Starts the app, wires its two inputs and two outputs to the probe alone, and waits until
    // audio flows through it.
    void startAndConnectApp(const std::string& runName)
    {
        app = session->startApp(runName);

        waitUntil(
            [this]
            { return probe->countRegisteredPorts(appPorts) == static_cast<int>(appPorts.size()); },
            startTimeout,
            [this] { return withAppLog(*app, "the app's JACK ports did not appear"); });

        // The app registers its ports before it activates its client, and JACK refuses
        // connections until then.
        waitUntil(
            [this]
            {
                for (int channel = 0; channel < 2; ++channel)
                    if (!probe->tryConnect(probe->getPlaybackPortName(channel),
                                           appInputs[channel]) ||
                        !probe->tryConnect(appOutputs[channel], probe->getCapturePortName(channel)))
                        return false;
                return true;
            },
            startTimeout,
            [this] { return withAppLog(*app, "JACK refused to connect the app's ports"); });

        // The wrapper puts the processor into the audio path only after it has restored the saved
        // state, so once a tone comes through, the state is in force.
        waitUntil(
            [this]
            {
                const auto recording =
                    probe->play({Stimulus::Shape::sine, 4000.0, toneAmplitude, true, true}, 2048,
                                4800, jackTimeout);
                return peakOf(recording.left) > toneAmplitude / 2 &&
                       peakOf(recording.right) > toneAmplitude / 2;
            },
            startTimeout, [this] { return withAppLog(*app, "no audio came through the app"); });

        // Opening the device connected the app to the dummy sound card too; only the probe may
        // feed it now.
        for (int channel = 0; channel < 2; ++channel)
            probe->disconnectAllBut(appInputs[channel], probe->getPlaybackPortName(channel));
    }

    std::unique_ptr<AppSession> session;
    std::unique_ptr<JackProbe> probe;
    std::unique_ptr<PelmoraApp> app;
};

TEST_F(AppAudioTest, DefaultSettingsPassTheMidrangeAndKeepTheChannelsApart)
{
    writeSettingsFile(session->home, {session->jack.getName(), std::nullopt});
    ASSERT_NO_FATAL_FAILURE(startAndConnectApp("app"));
    const auto defaults = getDefaultParameterValues();
    const double sampleRate = probe->getSampleRate();

    // 1 kHz sits far from both corners: the default 20 Hz low cut and 20 kHz high cut leave it
    // within a fraction of a dB.
    const auto gains = measureTone(*probe, 1000.0);
    ASSERT_TRUE(gains.steady) << "the 1 kHz output did not settle";
    const double expectedDb = toDecibels(expectedMagnitude(defaults, 1000.0, sampleRate));
    EXPECT_NEAR(gains.decibels[0], expectedDb, 0.01) << "left";
    EXPECT_NEAR(gains.decibels[1], expectedDb, 0.01) << "right";

    // A pulse into one input comes out of its own channel whole (its energy is the chain's, by
    // Parseval) and never out of the other.
    const double pulseEnergy =
        toneAmplitude * toneAmplitude * expectedImpulseEnergy(defaults, sampleRate);
    for (const int driven : {0, 1})
    {
        SCOPED_TRACE(driven == 0 ? "pulse into the left input" : "pulse into the right input");
        const auto recording =
            probe->play({Stimulus::Shape::pulse, 0.0, toneAmplitude, driven == 0, driven == 1},
                        settleFrames, 16384, jackTimeout);
        const auto& own = driven == 0 ? recording.left : recording.right;
        const auto& other = driven == 0 ? recording.right : recording.left;
        EXPECT_NEAR(energyOf(own), pulseEnergy, 0.001 * pulseEnergy);
        EXPECT_LT(peakOf(other), 1e-5f * toneAmplitude);
    }

    // Closing the window is the user's way out, on which the wrapper saves the plugin's state.
    X11Connection x11(session->display.getName());
    std::optional<unsigned long> window;
    waitUntil([&] { return (window = x11.findViewableWindow("Pelmora")).has_value(); },
              startTimeout, "the app's window \"Pelmora\" is not on the display");
    x11.requestClose(*window);
    expectCleanExit(app->waitForExit(), "closing its window");

    const auto settings = readSettingsFile(session->home);
    ASSERT_TRUE(settings) << "the app left no readable " << getSettingsFile(session->home);
    ASSERT_TRUE(settings->contains("filterState")) << "closing the window saved no state";
    const auto saved = decodeFilterState(settings->at("filterState"));
    ASSERT_TRUE(saved) << "the saved \"filterState\" does not decode to a value tree";
    expectSameValues(*saved, defaults);
}

TEST_F(AppAudioTest, RestoredLowCutStateFiltersAndSurvivesQuitAndRestart)
{
    const auto values = lowCutAt1kHz48dB();
    writeSettingsFile(session->home, {session->jack.getName(), encodeFilterState(values)});
    const double sampleRate = JackServer::sampleRate;

    for (const auto* run : {"first-start", "second-start"})
    {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(startAndConnectApp(run));
        ASSERT_EQ(probe->getSampleRate(), sampleRate);

        // Three octaves below a 48 dB/oct corner: far more than 60 dB down.
        const auto low = measureTone(*probe, 125.0);
        ASSERT_TRUE(low.steady) << "the 125 Hz output did not settle";
        EXPECT_LT(low.decibels[0], -60.0) << "left";
        EXPECT_LT(low.decibels[1], -60.0) << "right";

        // One octave below it each slope gives another level, 24, 36 or 48 dB down: the restored
        // slope is in force, not only the frequency. Two octaves above it the tone passes within
        // 1 dB. At both, the level is the design's.
        for (const double frequency : {500.0, 4000.0})
        {
            SCOPED_TRACE(std::to_string(static_cast<int>(frequency)) + " Hz");
            const auto gains = measureTone(*probe, frequency);
            ASSERT_TRUE(gains.steady) << "the output did not settle";
            const double expectedDb = toDecibels(expectedMagnitude(values, frequency, sampleRate));
            for (const int channel : {0, 1})
                EXPECT_NEAR(gains.decibels[channel], expectedDb, 0.01)
                    << (channel == 0 ? "left" : "right");
            if (frequency > 1000.0)
            {
                ASSERT_LT(std::abs(expectedDb), 1.0);
                EXPECT_LT(std::abs(gains.decibels[0]), 1.0) << "left";
                EXPECT_LT(std::abs(gains.decibels[1]), 1.0) << "right";
            }
        }

        expectCleanExit(app->interrupt(), "SIGINT");
        app.reset();
        // The next start must get the client name "Pelmora" again.
        waitUntil([this] { return probe->countRegisteredPorts(appPorts) == 0; }, startTimeout,
                  "the ended app's JACK ports stay registered");

        // On SIGINT JUCE's message loop quits without the wrapper's own state save, which only
        // closing the window triggers (see the other test); the settings file the app rewrites at
        // quit must keep the state it started from.
        const auto settings = readSettingsFile(session->home);
        ASSERT_TRUE(settings) << "the app left no readable " << getSettingsFile(session->home);
        EXPECT_TRUE(settings->contains("windowX"))
            << "the app did not rewrite its settings at quit";
        ASSERT_TRUE(settings->contains("filterState")) << "the settings file lost the state";
        const auto saved = decodeFilterState(settings->at("filterState"));
        ASSERT_TRUE(saved) << "the \"filterState\" left behind does not decode to a value tree";
        expectSameValues(*saved, values);
    }
}
} // namespace
