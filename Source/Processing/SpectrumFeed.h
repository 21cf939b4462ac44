#pragma once

#include "ProcessingLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace Processing
{
/** The spectrum feed: per input bus channel a ring of its newest unfiltered samples, which the
    audio thread appends to while the editor is open and wants it, and the editor pulls from, with
    the scratch the block's copy goes through. */
class SpectrumFeed
{
public:
    static constexpr int ringSize = 2048;

    /** The feed works only while the flag, which the editor raises, is set. */
    explicit SpectrumFeed (const std::atomic<bool>& editorOpenFlag);

    /** Silences the rings and sizes the scratch; a pull then reports numInputChannels channels
        and this rate. */
    void prepare (double rate, int numInputChannels, int numScratchChannels, int samplesPerBlock);

    void setEnabled (bool shouldBeEnabled);

    /** Appends the block's first activeChannelCount channels, still unfiltered, when the feed is
        on. Audio thread. */
    void feed (const juce::AudioBuffer<float>& buffer, int activeChannelCount);

    /** Appends numSamples samples of the source's channels. Audio thread. */
    void push (const juce::AudioBuffer<float>& source, int numSamples);

    /** The newest ringSize samples of each channel, oldest first, when anything new has come
        since the last pull. Message thread. */
    bool pull (juce::AudioBuffer<float>& destination, double& sampleRateOut);

private:
    void clear();
    bool copySnapshot (juce::AudioBuffer<float>& destination, int channels) const;

    const std::atomic<bool>& editorOpen;
    float sampleRate = 0.0f;
    int numChannelsToPull = 0;

    // The rings are read by the message thread while the audio thread appends, so every sample
    // and position is a relaxed atomic; sequence tells the reader whether its copy overlapped an
    // append.
    juce::AudioBuffer<float> scratch;
    std::array<std::array<std::atomic<float>, ringSize>, maxBusChannels> rings;
    std::array<std::atomic<int>, maxBusChannels> writePositions;
    std::atomic<bool> ready { false };
    std::atomic<bool> enabled { false };
    std::atomic<unsigned int> sequence { 0 };
};
} // namespace Processing
