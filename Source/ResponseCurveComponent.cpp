#include "ResponseCurveComponent.h"

#include "PluginProcessor.h"
#include "ResponseDisplayAxes.h"

#include <algorithm>
#include <array>

namespace
{
namespace Axes = ResponseDisplayAxes;

// Multiplies in the magnitude of each cut stage that the slope has switched on.
template <int Index>
void multiplyActiveStage(double& magnitude, const CutCascade& cascade, double frequency,
                         double sampleRate)
{
    if (!cascade.template isBypassed<Index>())
        magnitude *= cascade.template get<Index>().coefficients->getMagnitudeForFrequency(
            frequency, sampleRate);
}

void multiplyCascade(double& magnitude, const CutCascade& cascade, double frequency,
                     double sampleRate)
{
    multiplyActiveStage<0>(magnitude, cascade, frequency, sampleRate);
    multiplyActiveStage<1>(magnitude, cascade, frequency, sampleRate);
    multiplyActiveStage<2>(magnitude, cascade, frequency, sampleRate);
    multiplyActiveStage<3>(magnitude, cascade, frequency, sampleRate);
}

// The grid: a line at each decade's 1, 2 and 5 between the axis ends, and every 12 dB.
constexpr std::array gridFrequencies{
    Axes::minFrequency, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f,
    Axes::maxFrequency};
constexpr std::array gridGains{Axes::minGainDecibels, -12.0f, 0.0f, 12.0f, Axes::maxGainDecibels};

constexpr int labelHeight = 10;

float gridLineX(juce::Rectangle<int> plot, float frequency)
{
    return static_cast<float>(plot.getX()) +
           static_cast<float>(plot.getWidth()) *
               juce::mapFromLog10(frequency, Axes::minFrequency, Axes::maxFrequency);
}

int gridLineY(juce::Rectangle<int> plot, float gain)
{
    return static_cast<int>(juce::jmap(gain, Axes::minGainDecibels, Axes::maxGainDecibels,
                                       static_cast<float>(plot.getBottom()),
                                       static_cast<float>(plot.getY())));
}

void drawGridLines(juce::Graphics& g, juce::Rectangle<int> plot)
{
    g.setColour(juce::Colours::dimgrey);
    for (const auto frequency : gridFrequencies)
        g.drawVerticalLine(static_cast<int>(gridLineX(plot, frequency)),
                           static_cast<float>(plot.getY()), static_cast<float>(plot.getBottom()));

    for (const auto gain : gridGains)
    {
        g.setColour(gain == 0.0f ? juce::Colours::red : juce::Colours::darkgrey);
        g.drawHorizontalLine(gridLineY(plot, gain), static_cast<float>(plot.getX()),
                             static_cast<float>(plot.getRight()));
    }
}

juce::String frequencyLabel(float frequency)
{
    juce::String text;
    if (frequency > 999.0f)
        text << frequency / 1000.0f << "k";
    else
        text << frequency;
    text << "Hz";
    return text;
}

juce::String gainLabel(float gain)
{
    juce::String text;
    if (gain > 0.0f)
        text << "+";
    text << gain;
    return text;
}

juce::String spectrumLevelLabel(float gain)
{
    juce::String text;
    text << Axes::spectrumLevelAtGain(gain);
    return text;
}

int labelWidth(const juce::Graphics& g, const juce::String& text)
{
    return g.getCurrentFont().getStringWidth(text);
}

// Above the plot, centred on each frequency's line.
void drawFrequencyLabels(juce::Graphics& g, juce::Rectangle<int> plot)
{
    g.setColour(juce::Colours::lightgrey);
    for (const auto frequency : gridFrequencies)
    {
        const auto text = frequencyLabel(frequency);
        const auto textWidth = labelWidth(g, text);
        const auto centreX = static_cast<int>(gridLineX(plot, frequency));
        g.drawFittedText(text, {centreX - textWidth / 2, 1, textWidth, labelHeight},
                         juce::Justification::centred, 1);
    }
}

// Each gain row twice: the curve's gain at the right edge, the spectrum's level at the left.
void drawLevelLabels(juce::Graphics& g, juce::Rectangle<int> plot, int componentWidth)
{
    for (const auto gain : gridGains)
    {
        const auto labelTop = gridLineY(plot, gain) - labelHeight / 2;

        const auto gainText = gainLabel(gain);
        const auto gainWidth = labelWidth(g, gainText);
        g.setColour(gain == 0.0f ? juce::Colours::red : juce::Colours::lightgrey);
        g.drawFittedText(gainText, {componentWidth - gainWidth, labelTop, gainWidth, labelHeight},
                         juce::Justification::centred, 1);

        const auto levelText = spectrumLevelLabel(gain);
        g.setColour(juce::Colours::lightgrey);
        g.drawFittedText(levelText, {1, labelTop, labelWidth(g, levelText), labelHeight},
                         juce::Justification::centred, 1);
    }
}
} // namespace

ResponseCurveComponent::ResponseCurveComponent(_7VornAudioProcessor& processorToShow)
    : processor(processorToShow), sampleSource(&processorToShow.rightChannelCollector)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener(this);

    spectrumFrames.setOrder(fftOrder);

    // Silence until the first FFT length of audio has arrived, so early frames read defined
    // values.
    analysisBuffer.setSize(1, spectrumFrames.getFftLength(), false, false, false);
    analysisBuffer.clear();

    refreshDisplayChain();
    startTimerHz(60);
}

ResponseCurveComponent::~ResponseCurveComponent()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener(this);
}

void ResponseCurveComponent::parameterValueChanged(int, float)
{
    // May run on any thread: only flag the change, the tick redesigns on the message thread.
    needsChainRefresh.set(true);
}

void ResponseCurveComponent::parameterGestureChanged(int, bool) {}

void ResponseCurveComponent::refreshDisplayChain()
{
    // Nothing can be designed without a sample rate; the curve is not drawn then either.
    if (!isUsableSampleRate(processor.getSampleRate()))
        return;

    const auto sampleRate = processor.getSampleRate();
    const auto settings = readFilterSettings(processor.parameterState);

    const auto peak = designPeakCoefficients(settings, sampleRate);
    replaceCoefficients(displayChain.get<FilterStage::peakStage>().coefficients, peak);

    const auto lowCut = designLowCutCoefficients(settings, sampleRate);
    const auto highCut = designHighCutCoefficients(settings, sampleRate);

    configureCutCascade(displayChain.get<FilterStage::lowCutStage>(), lowCut, settings.lowCutSlope);
    configureCutCascade(displayChain.get<FilterStage::highCutStage>(), highCut,
                        settings.highCutSlope);
    displayChainSampleRate = sampleRate;
}

juce::Rectangle<int> ResponseCurveComponent::getPlotFrame() const
{
    auto bounds = getLocalBounds();
    bounds.removeFromTop(12);
    bounds.removeFromBottom(2);
    bounds.removeFromLeft(20);
    bounds.removeFromRight(20);
    return bounds;
}

juce::Rectangle<int> ResponseCurveComponent::getPlotArea() const
{
    auto bounds = getPlotFrame();
    bounds.removeFromTop(4);
    bounds.removeFromBottom(4);
    return bounds;
}

juce::Path ResponseCurveComponent::buildResponseCurve() const
{
    const auto plot = getPlotArea();
    const auto width = plot.getWidth();
    const auto sampleRate = processor.getSampleRate();

    juce::Path curve;
    if (width < 1 || !isUsableSampleRate(sampleRate))
        return curve;

    const auto& peak = displayChain.get<FilterStage::peakStage>();
    const auto& lowCut = displayChain.get<FilterStage::lowCutStage>();
    const auto& highCut = displayChain.get<FilterStage::highCutStage>();

    // At rates below 40 kHz the top of the axis lies past Nyquist, where no sound goes and a
    // filter's response only mirrors what lies below: the curve ends at the last column below.
    const auto nyquist = sampleRate / 2.0;
    std::vector<double> levels;
    levels.reserve(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
    {
        const auto frequency =
            juce::mapToLog10<double>(static_cast<double>(i) / static_cast<double>(width),
                                     Axes::minFrequency, Axes::maxFrequency);
        if (frequency >= nyquist)
            break;

        auto magnitude = 1.0;
        magnitude *= peak.coefficients->getMagnitudeForFrequency(frequency, sampleRate);
        multiplyCascade(magnitude, lowCut, frequency, sampleRate);
        multiplyCascade(magnitude, highCut, frequency, sampleRate);

        levels.push_back(juce::Decibels::gainToDecibels(magnitude, -100.0));
    }

    if (levels.empty())
        return curve;

    const auto bottom = static_cast<double>(plot.getBottom());
    const auto top = static_cast<double>(plot.getY());
    const auto dbToPlotY = [bottom, top](double level) {
        return juce::jmap<double>(level, Axes::minGainDecibels, Axes::maxGainDecibels, bottom, top);
    };

    curve.startNewSubPath(static_cast<float>(plot.getX()),
                          static_cast<float>(dbToPlotY(levels.front())));
    for (size_t i = 1; i < levels.size(); ++i)
        curve.lineTo(static_cast<float>(plot.getX() + static_cast<int>(i)),
                     static_cast<float>(dbToPlotY(levels[i])));

    return curve;
}

void ResponseCurveComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    g.drawImage(gridImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit,
                false);

    const auto curve = buildResponseCurve();

    g.setColour(juce::Colours::ghostwhite);
    g.strokePath(spectrumPath, juce::PathStrokeType(1.0f));

    g.setColour(juce::Colours::orange);
    g.drawRoundedRectangle(getPlotFrame().toFloat(), 4.0f, 1.0f);

    g.setColour(juce::Colours::white);
    g.strokePath(curve, juce::PathStrokeType(2.0f));
}

void ResponseCurveComponent::resized()
{
    // JUCE cannot make an image without pixels; an empty component simply has no grid.
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        gridImage = juce::Image();
        return;
    }

    gridImage = juce::Image(juce::Image::RGB, getWidth(), getHeight(), true);
    juce::Graphics g(gridImage);
    const auto plot = getPlotArea();

    drawGridLines(g, plot);

    g.setFont(static_cast<float>(labelHeight));
    drawFrequencyLabels(g, plot);
    drawLevelLabels(g, plot, getWidth());
}

void ResponseCurveComponent::appendToAnalysisBuffer(const juce::AudioBuffer<float>& block) noexcept
{
    const auto windowLength = analysisBuffer.getNumSamples();
    const auto blockLength = block.getNumChannels() > 0 ? block.getNumSamples() : 0;
    if (blockLength <= 0)
        return;

    auto* window = analysisBuffer.getWritePointer(0);
    const auto* samples = block.getReadPointer(0);

    // A block longer than the window leaves only its newest samples in it.
    if (blockLength >= windowLength)
    {
        std::copy(samples + (blockLength - windowLength), samples + blockLength, window);
        return;
    }

    // Shifting towards the start, so a forward copy is safe although the ranges overlap.
    std::copy(window + blockLength, window + windowLength, window);
    std::copy(samples, samples + blockLength, window + (windowLength - blockLength));
}

void ResponseCurveComponent::timerCallback()
{
    // Only the blocks queued when the tick starts: under a flood of tiny blocks a tick that also
    // chased new arrivals might never return and would freeze the window. Later blocks wait for
    // the next tick.
    juce::AudioBuffer<float> block;
    for (auto queued = sampleSource->countReadyBlocks(); queued > 0; --queued)
    {
        if (!sampleSource->pullBlock(block))
            break;

        appendToAnalysisBuffer(block);
        spectrumFrames.computeFrame(analysisBuffer, Axes::spectrumFloorDecibels);
    }

    const auto plot = getPlotArea().toFloat();
    const auto fftLength = spectrumFrames.getFftLength();
    const auto binWidth = processor.getSampleRate() / static_cast<double>(fftLength);

    while (spectrumFrames.getNumFramesReady() > 0)
    {
        std::vector<float> frame;
        if (spectrumFrames.popFrame(frame))
            spectrumPaths.buildPath(frame, plot, fftLength, static_cast<float>(binWidth),
                                    Axes::spectrumFloorDecibels);
    }

    while (spectrumPaths.getNumPathsReady() != 0)
        spectrumPaths.popPath(spectrumPath);

    // Cleared before the rebuild, so a change during it is caught by the next tick.
    const auto parametersChanged = needsChainRefresh.compareAndSetBool(false, true);
    if (parametersChanged)
    {
        DBG("params changed");
    }

    // The device's rate can change while the window is open (the audio settings dialog), and a
    // chain designed for the old rate would put every corner in the wrong place.
    if (parametersChanged || processor.getSampleRate() != displayChainSampleRate)
        refreshDisplayChain();

    repaint();
}
