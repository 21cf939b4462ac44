#include "PluginProcessor.h"
#include "ProcessorTestAccess.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 64;
constexpr int blocksPerIteration = 8;
constexpr int warmUpBlocks = 200;
constexpr float noiseRms = 0.1f; // -20 dBFS
constexpr double blockSeconds = blockSize / sampleRate;

struct Scenario
{
    float outputMode; // choice index: 0 "Stereo", 1 "One CH per String", 2 "Like Input"
    bool denoise;
    bool outputMuted;
    bool virtualPosition = false;
    bool narrowVectors = false; // the filters as on processors without the wide vectors
};

void setParameter (HalvoraAudioProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** 8 strings by 8 rows, every channel unmuted with a volume, pan and delay of its own. */
void configure (HalvoraAudioProcessor& processor, const Scenario& scenario)
{
    for (int i = 0; i < numChannels; ++i)
    {
        const auto index = static_cast<float> (i);
        setParameter (processor, "muted" + juce::String (i), 0.0f);
        setParameter (processor, "volume" + juce::String (i), 0.3f + 0.01f * index);
        setParameter (processor, "pan" + juce::String (i), -1.0f + index / 31.5f);
        setParameter (processor, "delay" + juce::String (i), 1.5f * index);
    }

    for (int s = 0; s < 8; ++s)
    {
        const auto index = static_cast<float> (s);
        setParameter (processor, "position" + juce::String (s), 0.1f + 0.11f * index);
        setParameter (processor, "vpVolume" + juce::String (s), 0.5f + 0.05f * index);
        setParameter (processor, "vpPan" + juce::String (s), -0.7f + 0.2f * index);
    }

    setParameter (processor, "controlMode", scenario.virtualPosition ? 1.0f : 0.0f);
    setParameter (processor, "outputMode", scenario.outputMode);
    setParameter (processor, "denoise", scenario.denoise ? 1.0f : 0.0f);
    setParameter (processor, "outMute", scenario.outputMuted ? 1.0f : 0.0f);
}

std::vector<juce::AudioBuffer<float>> noiseBlocks()
{
    std::mt19937 generator (2024);
    std::normal_distribution<float> noise (0.0f, noiseRms);
    std::vector<juce::AudioBuffer<float>> blocks;

    for (int b = 0; b < blocksPerIteration; ++b)
    {
        auto& block = blocks.emplace_back (numChannels, blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < blockSize; ++n)
                block.setSample (c, n, noise (generator));
    }

    return blocks;
}

void processBlock (benchmark::State& state, Scenario scenario)
{
    HalvoraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    configure (processor, scenario);

    if (scenario.narrowVectors)
        ProcessorTestAccess::useWideLanes (processor, false);

    const auto inputs = noiseBlocks();
    auto buffers = inputs;
    juce::MidiBuffer midi;

    const auto processAll = [&] {
        for (auto& buffer : buffers)
            processor.processBlock (buffer, midi);
    };

    const auto refillAll = [&] {
        for (size_t b = 0; b < buffers.size(); ++b)
            buffers[b].makeCopyOf (inputs[b], true);
    };

    // Let the filters, envelopes and delay lines settle.
    for (int b = 0; b < warmUpBlocks / blocksPerIteration; ++b)
    {
        refillAll();
        processAll();
    }

    for (auto _ : state)
    {
        // The host's copy into the buffers is not the plug-in's work. Pausing costs clock
        // reads of its own, so it happens once for several blocks.
        state.PauseTiming();
        refillAll();
        state.ResumeTiming();

        processAll();
        benchmark::ClobberMemory();
    }

    // Audio seconds per CPU second: the counter is divided by the benchmark's CPU time.
    state.counters["realTimeFactor"] = benchmark::Counter (blockSeconds * blocksPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE (processBlock, manualStereoDenoiseOn, Scenario { 0.0f, true, false });
BENCHMARK_CAPTURE (processBlock, manualStereoDenoiseOff, Scenario { 0.0f, false, false });
BENCHMARK_CAPTURE (processBlock, manualStereoDenoiseOffNarrowVectors, Scenario { 0.0f, false, false, false, true });
BENCHMARK_CAPTURE (processBlock, manualLikeInputDenoiseOn, Scenario { 2.0f, true, false });
BENCHMARK_CAPTURE (processBlock, outputMuted, Scenario { 0.0f, true, true });
BENCHMARK_CAPTURE (processBlock, virtualStereoDenoiseOn, Scenario { 0.0f, true, false, true });
BENCHMARK_CAPTURE (processBlock, virtualOneChannelPerString, Scenario { 1.0f, true, false, true });
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
