#pragma once

// Shared by the unit tests, the host test and the fuzz targets: each drives a
// juce::AudioProcessor, either the processor itself or the bundle as a host sees it.

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace TestSupport
{
constexpr int busChannels = 64;
constexpr int ownParameterCount = 360;

inline void fillWithNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int n = 0; n < buffer.getNumSamples(); ++n)
            samples[n] = random.nextFloat() * 2.0f - 1.0f;
    }
}

inline bool isDenormal (float x)
{
    return ! juce::exactlyEqual (x, 0.0f) && std::abs (x) < std::numeric_limits<float>::min();
}

/** The first sample that is not finite or is denormal, described; empty when there is none. */
inline juce::String firstBadSample (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);

        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (samples[n]) || isDenormal (samples[n]))
                return "channel " + juce::String (c) + " sample " + juce::String (n) + " is " + juce::String (samples[n]);
    }

    return {};
}

/** A random normalised value that a stepped parameter (bool, choice, int) can hold exactly. */
inline float randomValueFor (const juce::AudioProcessorParameter& parameter, juce::Random& random)
{
    const auto steps = parameter.getNumSteps();

    if (steps <= 1 || steps >= juce::AudioProcessor::getDefaultNumParameterSteps())
        return random.nextFloat();

    return static_cast<float> (random.nextInt (steps)) / static_cast<float> (steps - 1);
}

inline void setRandomParameterValues (juce::AudioProcessor& processor, juce::Random& random)
{
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < ownParameterCount; ++i)
        parameters[i]->setValueNotifyingHost (randomValueFor (*parameters[i], random));
}

struct ConcurrentRun
{
    int blocks = 0;
    int parameterRounds = 0;
    int stateRounds = 0;
    juce::String firstBadSample;
};

/** For the given time, and at least until each thread has done one round, one thread
    processes blocks of noise and another sets random parameter values while the calling
    thread, standing for the message thread, saves the state and restores it or an earlier
    one. The processor must be prepared. */
inline ConcurrentRun processWhileParametersAndStateChange (juce::AudioProcessor& processor,
                                                           int blockSize,
                                                           std::chrono::milliseconds duration)
{
    ConcurrentRun run;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, parameterRounds { 0 };

    std::thread audio ([&] {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (busChannels, blockSize);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            fillWithNoise (buffer, random);
            processor.processBlock (buffer, midi);
            ++blocks;

            if (run.firstBadSample.isEmpty())
                run.firstBadSample = firstBadSample (buffer);
        }
    });

    std::thread parameters ([&] {
        juce::Random random (2);

        while (! stop.load())
        {
            setRandomParameterValues (processor, random);
            ++parameterRounds;
        }
    });

    juce::MemoryBlock earlier;
    processor.getStateInformation (earlier);

    // A loaded machine may start a thread late; a minute is the limit all the same.
    const auto start = std::chrono::steady_clock::now();
    const auto threadsHaveRun = [&] { return blocks > 0 && parameterRounds > 0; };

    for (auto now = start; (now < start + duration || ! threadsHaveRun()) && now < start + std::chrono::minutes (1);
         now = std::chrono::steady_clock::now())
    {
        juce::MemoryBlock current;
        processor.getStateInformation (current);
        const auto& restored = (run.stateRounds % 2 == 0) ? current : earlier;
        processor.setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
        earlier = current;
        ++run.stateRounds;
    }

    stop = true;
    audio.join();
    parameters.join();
    run.blocks = blocks;
    run.parameterRounds = parameterRounds;
    return run;
}
} // namespace TestSupport
