#pragma once

#include "PluginProcessor.h"
#include "WideLanes.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace TestHelpers
{
constexpr int numBusChannels = 64;

/** A prepared processor driven the way a host drives it. */
struct Host
{
    explicit Host (double rate = 48000.0, int blockSize = 512)
    {
        prepare (rate, blockSize);
    }

    void prepare (double rate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Sets a parameter to a value in its own range (a choice index for choices). */
    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setForChannels (const char* prefix, int firstChannel, int numChannels, float value)
    {
        for (int i = firstChannel; i < firstChannel + numChannels; ++i)
            set (juce::String (prefix) + juce::String (i), value);
    }

    void setGrid (int strings, int rows)
    {
        set ("numStrings", static_cast<float> (strings - 1));
        set ("numRows", static_cast<float> (rows - 1));
    }

    /** Every channel unmuted at full volume, centred, undelayed; no compensation, no denoise;
        output one channel per internal channel, so that output o carries internal channel o. */
    void setTransparentMix()
    {
        setForChannels ("muted", 0, numBusChannels, 0.0f);
        setForChannels ("volume", 0, numBusChannels, 1.0f);
        setForChannels ("pan", 0, numBusChannels, 0.0f);
        setForChannels ("delay", 0, numBusChannels, 0.0f);
        setForChannels ("inv", 0, numBusChannels, 0.0f);
        set ("volumeComp", 0.0f);
        set ("denoise", 0.0f);
        set ("blendMode", 0.0f);
        set ("outputMode", likeInput);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock (buffer, midi);
    }

    static constexpr float stereo = 0.0f;
    static constexpr float oneChannelPerString = 1.0f;
    static constexpr float likeInput = 2.0f;

    HalvoraAudioProcessor processor;
    juce::MidiBuffer midi;
};

/** The ways the filters can run on this machine: whether they use the wide vectors. */
inline std::vector<bool> filterPaths()
{
    if (WideLanes::isAvailable())
        return { false, true };

    return { false };
}

inline const char* filterPathName (bool wide)
{
    return wide ? "wide vectors" : "narrow vectors";
}

inline int busChannelOf (int internalChannel, int strings, int rows)
{
    return (internalChannel % strings) * rows + internalChannel / strings;
}

/** A buffer of the bus's 64 channels with each channel's samples from a function. */
inline juce::AudioBuffer<float> makeBuffer (int numSamples, const std::function<float (int channel, int sample)>& sampleAt)
{
    juce::AudioBuffer<float> buffer (numBusChannels, numSamples);

    for (int c = 0; c < numBusChannels; ++c)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, sampleAt (c, n));

    return buffer;
}

inline float distinctConstant (int busChannel)
{
    return 0.01f * static_cast<float> (busChannel + 1);
}

inline juce::AudioBuffer<float> noiseBuffer (int numSamples, float amplitude, unsigned int seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    return makeBuffer (numSamples, [&] (int, int) { return distribution (generator); });
}

/** One-channel filters with the coefficients that a bank holds for these values at this rate,
    and a state of their own: what a bus channel's samples should go through. */
struct ReferenceFilters
{
    ReferenceFilters (double rate, const Processing::FilterValues& values)
    {
        using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
        using Coefficients = juce::dsp::IIR::Coefficients<float>;
        const auto limited = [rate] (float frequency) { return Processing::FilterBank::limitCutoff (frequency, rate); };
        highPass.coefficients = new Coefficients (ArrayCoefficients::makeHighPass (rate, limited (values.highPassFrequency)));
        lowPass.coefficients = new Coefficients (ArrayCoefficients::makeLowPass (rate, limited (values.lowPassFrequency), values.q));
        highPass.reset();
        lowPass.reset();
    }

    /** The filters the processor's parameters ask for at its rate. */
    explicit ReferenceFilters (const HalvoraAudioProcessor& processor)
        : ReferenceFilters (processor.getSampleRate(), filterValuesOf (processor))
    {
    }

    static Processing::FilterValues filterValuesOf (const HalvoraAudioProcessor& processor)
    {
        const auto raw = [&processor] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
        return { raw ("hpFreq"), raw ("lpFreq"), raw ("qValue") };
    }

    void process (float* samples, int numSamples)
    {
        juce::dsp::AudioBlock<float> block (&samples, 1, static_cast<size_t> (numSamples));
        juce::dsp::ProcessContextReplacing<float> context (block);
        highPass.process (context);
        lowPass.process (context);
    }

    juce::dsp::IIR::Filter<float> highPass, lowPass;
};

/** Reference filters for every bus channel below count. */
inline std::vector<ReferenceFilters> referenceFiltersFor (const HalvoraAudioProcessor& processor, int count)
{
    std::vector<ReferenceFilters> filters;

    for (int j = 0; j < count; ++j)
        filters.emplace_back (processor);

    return filters;
}

/** The peak magnitude of a channel's samples. */
inline float peakOf (const float* samples, int numSamples)
{
    float peak = 0.0f;

    for (int n = 0; n < numSamples; ++n)
        peak = std::max (peak, std::abs (samples[n]));

    return peak;
}

/** Every sample equals its reference to within a tolerance relative to the reference's peak. */
inline ::testing::AssertionResult samplesMatch (const float* actual, const float* expected, int numSamples, float relativeTolerance)
{
    const auto allowed = relativeTolerance * std::max (peakOf (expected, numSamples), std::numeric_limits<float>::min());

    for (int n = 0; n < numSamples; ++n)
        if (std::abs (actual[n] - expected[n]) > allowed)
            return ::testing::AssertionFailure() << "sample " << n << ": " << actual[n] << " vs " << expected[n];

    return ::testing::AssertionSuccess();
}
} // namespace TestHelpers
