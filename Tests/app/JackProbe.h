#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

struct _jack_client;
struct _jack_port;

// The test's own JACK client: plays a known signal from two output ports and records two input
// ports, sample-accurately, on JACK's process thread.
class JackProbe
{
public:
    struct Stimulus
    {
        enum class Shape
        {
            silence,
            sine,
            pulse // one sample of the amplitude, at the first recorded frame
        };

        Shape shape = Shape::silence;
        double frequency = 0.0;
        float amplitude = 0.0f;
        bool left = false;
        bool right = false;
    };

    struct Recording
    {
        std::vector<float> left, right;
    };

    // Throws std::runtime_error when the server cannot be reached.
    explicit JackProbe(const std::string& serverName);
    ~JackProbe();

    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    double getSampleRate() const noexcept;

    std::string getPlaybackPortName(int channel) const; // 0 left, 1 right
    std::string getCapturePortName(int channel) const;

    // How many of the named ports exist on the server.
    int countRegisteredPorts(const std::vector<std::string>& names) const;

    // False while JACK refuses, as it does until the ports' owner has activated its client.
    bool tryConnect(const std::string& source, const std::string& destination);

    // Removes every connection of the port that the given peer port is not part of.
    void disconnectAllBut(const std::string& port, const std::string& keep);

    // Starts the stimulus afresh, lets it run for settleFrames and then records captureFrames of
    // both inputs. Throws std::runtime_error when JACK does not run the frames in time.
    Recording play(const Stimulus& stimulus, int settleFrames, int captureFrames,
                   std::chrono::milliseconds timeout);

private:
    static int processCallback(unsigned int frames, void* self);
    int process(unsigned int frames) noexcept;

    _jack_client* client = nullptr;
    double sampleRate = 0.0;
    _jack_port* playbackPorts[2]{};
    _jack_port* capturePorts[2]{};

    // Hand-over between the test thread and the process thread: the test thread writes the
    // request, then publishes its number; the process thread publishes the number back when the
    // recording is complete. Neither side touches the request or the buffers in between.
    Stimulus request;
    int requestSettleFrames = 0;
    int requestCaptureFrames = 0;
    std::atomic<int> requestedNumber{0};
    std::atomic<int> completedNumber{0};

    // Process-thread state.
    int activeNumber = 0;
    Stimulus active;
    int activeSettleFrames = 0;
    int activeCaptureFrames = 0;
    long long frameIndex = 0;
    double phase = 0.0;

    static constexpr int maxCaptureFrames = 4 * 48000;
    std::vector<float> recorded[2];
};
