#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "ParameterValueCheck.h"
#include "ValueTreeDataCheck.h"

_7VornAudioProcessor::_7VornAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState(*this, nullptr, juce::Identifier("Parameters"), buildParameterLayout())
{
}

_7VornAudioProcessor::~_7VornAudioProcessor() = default;

const juce::String _7VornAudioProcessor::getName() const { return "Pelmora"; }

void _7VornAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    juce::dsp::ProcessSpec spec;
    spec.sampleRate = sampleRate;
    spec.maximumBlockSize = static_cast<juce::uint32>(samplesPerBlock);
    spec.numChannels = 1;

    leftFilterChain.prepare(spec);
    rightFilterChain.prepare(spec);
    leftGuard.prepare(sampleRate, samplesPerBlock);
    rightGuard.prepare(sampleRate, samplesPerBlock);

    refreshFilters();

    rightChannelCollector.prepareForBlockSize(samplesPerBlock);
}

void _7VornAudioProcessor::releaseResources() {}

void _7VornAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalIns = getTotalNumInputChannels();
    const auto totalOuts = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    for (auto channel = totalIns; channel < totalOuts; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    // Without a sample rate nothing can be designed, and the block passes through unfiltered.
    if (isUsableSampleRate(getSampleRate()))
    {
        refreshFilters();
        filterChannel(leftFilterChain, leftGuard, buffer, 0);
        filterChannel(rightFilterChain, rightGuard, buffer, 1);
    }

    rightChannelCollector.collect(buffer);
}

void _7VornAudioProcessor::filterChannel(ChannelChain& chain, RunawayGuard& guard,
                                         juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    // A mono layout delivers one channel, which goes through the left chain alone.
    if (channel >= buffer.getNumChannels() || buffer.getNumSamples() <= 0)
        return;

    guard.process(chain, buffer.getWritePointer(channel), buffer.getNumSamples());
}

double _7VornAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool _7VornAudioProcessor::acceptsMidi() const { return false; }
bool _7VornAudioProcessor::producesMidi() const { return false; }
bool _7VornAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* _7VornAudioProcessor::createEditor()
{
    return new _7VornAudioProcessorEditor(*this);
}

bool _7VornAudioProcessor::hasEditor() const { return true; }

int _7VornAudioProcessor::getNumPrograms() { return 1; }
int _7VornAudioProcessor::getCurrentProgram() { return 0; }
void _7VornAudioProcessor::setCurrentProgram(int) {}
const juce::String _7VornAudioProcessor::getProgramName(int) { return {}; }
void _7VornAudioProcessor::changeProgramName(int, const juce::String&) {}

void _7VornAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // copyState first writes any parameter change that the tree has not caught up with yet;
    // the tree alone lags the parameters by up to a timer tick.
    juce::MemoryOutputStream stream(destData, true);
    parameterState.copyState().writeToStream(stream);
}

void _7VornAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The bytes come from outside (the settings file, a state file): JUCE's reader trusts their
    // counts and nesting, so it must only see bytes that hold one complete, shallow tree.
    if (!isWellFormedValueTreeData(data, static_cast<size_t>(sizeInBytes)))
        return;

    auto tree = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (!tree.isValid() || !conformParameterValues(tree, parameterState))
        return;

    keepParametersMissingFrom(tree);

    parameterState.replaceState(tree);

    // The player holds this lock around every block, so the chains are never rewritten while
    // they filter. Only the redesign is guarded, which keeps the audio thread's wait short.
    const juce::ScopedLock lock(getCallbackLock());
    refreshFilters();

    // A loaded state can move every setting at once, the largest jump there is: history built
    // under the old settings would ring far beyond the signal through the new ones.
    leftFilterChain.reset();
    rightFilterChain.reset();
}

void _7VornAudioProcessor::keepParametersMissingFrom(juce::ValueTree& tree)
{
    // JUCE's parameter state resets a parameter to its default when no child of a new tree names
    // it, and also when the child that names it holds no value. A partial state should change only
    // what it carries: a child without a value goes, and every parameter left without a child
    // gets one with its current value.
    for (auto i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild(i);
        if (!child.hasProperty("value") && parameterState.getParameter(child["id"].toString()))
            tree.removeChild(i, nullptr);
    }

    for (auto* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withId == nullptr || tree.getChildWithProperty("id", withId->paramID).isValid())
            continue;

        const auto value = parameterState.getRawParameterValue(withId->paramID)->load();
        tree.appendChild(juce::ValueTree("PARAM", {{"id", withId->paramID}, {"value", value}}),
                         nullptr);
    }
}

bool _7VornAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return output == layouts.getMainInputChannelSet();
}

juce::AudioProcessorValueTreeState::ParameterLayout _7VornAudioProcessor::buildParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&layout](const char* id, float start, float end, float interval,
                                    float skew, float defaultValue)
    {
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{id, 0}, id,
            juce::NormalisableRange<float>(start, end, interval, skew, false), defaultValue));
    };

    addFloat(ParameterIds::lowCutFreq, 20.0f, 20000.0f, 1.0f, 0.25f, 20.0f);
    addFloat(ParameterIds::highCutFreq, 20.0f, 20000.0f, 1.0f, 0.25f, 20000.0f);
    addFloat(ParameterIds::peakFreq, 20.0f, 20000.0f, 1.0f, 0.25f, 750.0f);
    addFloat(ParameterIds::peakGain, -24.0f, 24.0f, 0.5f, 1.0f, 0.0f);
    addFloat(ParameterIds::peakQuality, 0.1f, 10.0f, 0.05f, 0.25f, 1.0f);

    juce::StringArray slopeChoices;
    for (int i = 0; i < 4; ++i)
    {
        juce::String text;
        text << (12 + 12 * i) << " db/Oct";
        slopeChoices.add(text);
    }

    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{ParameterIds::lowCutSlope, 0}, ParameterIds::lowCutSlope, slopeChoices,
        0));
    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{ParameterIds::highCutSlope, 0}, ParameterIds::highCutSlope, slopeChoices,
        0));

    return layout;
}

void _7VornAudioProcessor::refreshFilters()
{
    if (!isUsableSampleRate(getSampleRate()))
        return;

    const auto settings = readFilterSettings(parameterState);
    applyLowCutSettings(settings);
    applyPeakSettings(settings);
    applyHighCutSettings(settings);

    if (designedSettings.has_value())
        restFarMovedFilters(findFarMoves(*designedSettings, settings, getSampleRate()));
    designedSettings = settings;
}

void _7VornAudioProcessor::restFarMovedFilters(const FarMoves& moves)
{
    for (auto* chain : {&leftFilterChain, &rightFilterChain})
    {
        if (moves.lowCut)
            chain->get<FilterStage::lowCutStage>().reset();
        if (moves.peak)
            chain->get<FilterStage::peakStage>().reset();
        if (moves.highCut)
            chain->get<FilterStage::highCutStage>().reset();
    }
}

void _7VornAudioProcessor::applyPeakSettings(const FilterSettings& settings)
{
    const auto peak = designPeakCoefficients(settings, getSampleRate());
    replaceCoefficients(leftFilterChain.get<FilterStage::peakStage>().coefficients, peak);
    replaceCoefficients(rightFilterChain.get<FilterStage::peakStage>().coefficients, peak);
}

void _7VornAudioProcessor::applyLowCutSettings(const FilterSettings& settings)
{
    const auto lowCut = designLowCutCoefficients(settings, getSampleRate());
    configureCutCascade(leftFilterChain.get<FilterStage::lowCutStage>(), lowCut,
                        settings.lowCutSlope);
    configureCutCascade(rightFilterChain.get<FilterStage::lowCutStage>(), lowCut,
                        settings.lowCutSlope);
}

void _7VornAudioProcessor::applyHighCutSettings(const FilterSettings& settings)
{
    const auto highCut = designHighCutCoefficients(settings, getSampleRate());
    configureCutCascade(leftFilterChain.get<FilterStage::highCutStage>(), highCut,
                        settings.highCutSlope);
    configureCutCascade(rightFilterChain.get<FilterStage::highCutStage>(), highCut,
                        settings.highCutSlope);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new _7VornAudioProcessor(); }
