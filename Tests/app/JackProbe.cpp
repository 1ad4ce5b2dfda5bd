/*
 * Runs a JACK client of its own whose process callback both plays a stimulus on two output ports
 * and records two input ports. The test thread's play stores a request and publishes an increasing
 * number. The process thread picks that number up at its next cycle and publishes it back once the
 * last requested frame is recorded, after which play copies the frames out.
 */
#include "JackProbe.h"

#include "WaitUntil.h"

#include <cerrno>
#include <cmath>
#include <jack/jack.h>
#include <numbers>
#include <stdexcept>

namespace
{
constexpr const char* portNames[2] = {"left", "right"};
} // namespace

JackProbe::JackProbe(const std::string& serverName)
{
    // Sized once, before activation, so the process thread only writes into existing storage.
    for (auto& buffer : recorded)
        buffer.assign(maxCaptureFrames, 0.0f);

    jack_status_t status{};
    // A client's socket file is named after the client, not its server: a name of this server's
    // own keeps probes of tests running side by side apart.
    client = jack_client_open(("probe-" + serverName).c_str(),
                              static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                              &status, serverName.c_str());
    if (client == nullptr)
        throw std::runtime_error("cannot open a JACK client on server '" + serverName +
                                 "' (status " + std::to_string(status) + ")");
    sampleRate = jack_get_sample_rate(client);

    for (int channel = 0; channel < 2; ++channel)
    {
        playbackPorts[channel] =
            jack_port_register(client, (std::string("out_") + portNames[channel]).c_str(),
                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        capturePorts[channel] =
            jack_port_register(client, (std::string("in_") + portNames[channel]).c_str(),
                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (playbackPorts[channel] == nullptr || capturePorts[channel] == nullptr)
            throw std::runtime_error("cannot register the probe's JACK ports");
    }

    // Set before activation: from jack_activate on, process runs on JACK's thread with this object
    // as its argument.
    jack_set_process_callback(client, processCallback, this);
    if (jack_activate(client) != 0)
        throw std::runtime_error("cannot activate the probe's JACK client");
}

JackProbe::~JackProbe()
{
    // Deactivating first stops the callbacks before the client and its ports go.
    jack_deactivate(client);
    jack_client_close(client);
}

double JackProbe::getSampleRate() const noexcept { return sampleRate; }

std::string JackProbe::getPlaybackPortName(int channel) const
{
    return jack_port_name(playbackPorts[channel]);
}

std::string JackProbe::getCapturePortName(int channel) const
{
    return jack_port_name(capturePorts[channel]);
}

int JackProbe::countRegisteredPorts(const std::vector<std::string>& names) const
{
    int count = 0;
    for (const auto& name : names)
        count += jack_port_by_name(client, name.c_str()) != nullptr ? 1 : 0;
    return count;
}

bool JackProbe::tryConnect(const std::string& source, const std::string& destination)
{
    // JACK reports an existing connection as EEXIST, which counts as success, so making the same
    // connection again returns true.
    const int result = jack_connect(client, source.c_str(), destination.c_str());
    return result == 0 || result == EEXIST;
}

void JackProbe::disconnectAllBut(const std::string& port, const std::string& keep)
{
    auto* handle = jack_port_by_name(client, port.c_str());
    if (handle == nullptr)
        return;

    const char** connections = jack_port_get_all_connections(client, handle);
    if (connections == nullptr)
        return;

    // jack_disconnect takes the source first: for an input port each peer is the source, and for
    // an output port it is the destination.
    const bool isInput = (jack_port_flags(handle) & JackPortIsInput) != 0;
    for (auto** peer = connections; *peer != nullptr; ++peer)
        if (keep != *peer)
            isInput ? jack_disconnect(client, *peer, port.c_str())
                    : jack_disconnect(client, port.c_str(), *peer);
    jack_free(connections);
}

JackProbe::Recording JackProbe::play(const Stimulus& stimulus, int settleFrames, int captureFrames,
                                     std::chrono::milliseconds timeout)
{
    if (captureFrames <= 0 || captureFrames > maxCaptureFrames || settleFrames < 0)
        throw std::invalid_argument("JackProbe::play: capture of " + std::to_string(captureFrames) +
                                    " frames is out of range");

    // Only the test thread writes requestedNumber, so the load and the store need not be one step.
    // The request fields are written before the release store, and process reads them only after
    // its acquire load sees the new number.
    const int number = requestedNumber.load() + 1;
    request = stimulus;
    requestSettleFrames = settleFrames;
    requestCaptureFrames = captureFrames;
    requestedNumber.store(number, std::memory_order_release);

    // Example, with 1024-frame cycles: settleFrames 2048 and captureFrames 4800 record frames 2048
    // to 6847. Completion is then published in the request's seventh cycle, the earliest point at
    // which this wait can succeed.
    waitUntil([this, number] { return completedNumber.load(std::memory_order_acquire) == number; },
              timeout,
              "JACK did not run " + std::to_string(settleFrames + captureFrames) +
                  " frames: the server has stalled",
              std::chrono::milliseconds(5));

    Recording recording;
    // process does not write recorded again until a new number is published, so these copies see
    // the finished recording.
    recording.left.assign(recorded[0].begin(), recorded[0].begin() + captureFrames);
    recording.right.assign(recorded[1].begin(), recorded[1].begin() + captureFrames);
    return recording;
}

int JackProbe::processCallback(unsigned int frames, void* self)
{
    return static_cast<JackProbe*>(self)->process(frames);
}

int JackProbe::process(unsigned int frames) noexcept
{
    const int number = requestedNumber.load(std::memory_order_acquire);
    // A new request starts at a cycle boundary, at frame 0 and with the sine at phase zero.
    if (number != activeNumber)
    {
        activeNumber = number;
        active = request;
        activeSettleFrames = requestSettleFrames;
        activeCaptureFrames = requestCaptureFrames;
        frameIndex = 0;
        phase = 0.0;
    }

    float* out[2];
    const float* in[2];
    for (int channel = 0; channel < 2; ++channel)
    {
        out[channel] = static_cast<float*>(jack_port_get_buffer(playbackPorts[channel], frames));
        in[channel] =
            static_cast<const float*>(jack_port_get_buffer(capturePorts[channel], frames));
    }

    const auto firstRecorded = static_cast<long long>(activeSettleFrames);
    const auto endRecorded = firstRecorded + activeCaptureFrames;
    // Radians per frame; a 1000 Hz sine at 48000 Hz advances about 0.1309 rad per frame.
    const double phaseStep = 2.0 * std::numbers::pi * active.frequency / sampleRate;

    for (unsigned int i = 0; i < frames; ++i, ++frameIndex)
    {
        float value = 0.0f;
        if (active.shape == Stimulus::Shape::sine)
        {
            value = active.amplitude * static_cast<float>(std::sin(phase));
            phase = std::fmod(phase + phaseStep, 2.0 * std::numbers::pi);
        }
        else if (active.shape == Stimulus::Shape::pulse && frameIndex == firstRecorded)
        {
            value = active.amplitude;
        }
        out[0][i] = active.left ? value : 0.0f;
        out[1][i] = active.right ? value : 0.0f;

        // activeNumber is 0 only before the first request, when nothing is recorded. After the
        // recorded span the stimulus keeps playing, but the inputs are ignored.
        if (activeNumber != 0 && frameIndex >= firstRecorded && frameIndex < endRecorded)
        {
            const auto at = static_cast<size_t>(frameIndex - firstRecorded);
            recorded[0][at] = in[0][i];
            recorded[1][at] = in[1][i];
            if (frameIndex + 1 == endRecorded)
                completedNumber.store(activeNumber, std::memory_order_release);
        }
    }
    return 0;
}
