#include "PluginProcessor.h"
#include "ProcessorTestAccess.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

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

/** A processor configured for a scenario, with the blocks it is fed, past its warm-up. */
struct Rig
{
    explicit Rig (const Scenario& scenario)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        configure (processor, scenario);

        if (scenario.narrowVectors)
            ProcessorTestAccess::useWideLanes (processor, false);

        // Let the filters, envelopes and delay lines settle.
        for (int b = 0; b < warmUpBlocks / blocksPerIteration; ++b)
        {
            refillAll();
            processAll();
        }
    }

    void processAll()
    {
        for (auto& buffer : buffers)
            processor.processBlock (buffer, midi);
    }

    void refillAll()
    {
        for (size_t b = 0; b < buffers.size(); ++b)
            refill (b);
    }

    void refill (size_t b) { buffers[b].makeCopyOf (inputs[b], true); }

    HalvoraAudioProcessor processor;
    const std::vector<juce::AudioBuffer<float>> inputs = noiseBlocks();
    std::vector<juce::AudioBuffer<float>> buffers = inputs;
    juce::MidiBuffer midi;
};

/** Audio seconds per CPU second: the counter is divided by the benchmark's CPU time. */
void countRealTimeFactor (benchmark::State& state, int blocksPerTimedIteration)
{
    state.counters["realTimeFactor"] = benchmark::Counter (blockSeconds * blocksPerTimedIteration, benchmark::Counter::kIsIterationInvariantRate);
}

/** Blocks back to back: caches and branch predictors stay warm. */
void processBlock (benchmark::State& state, Scenario scenario)
{
    Rig rig (scenario);

    for (auto _ : state)
    {
        // The host's copy into the buffers is not the plug-in's work. Pausing costs clock
        // reads of its own, so it happens once for several blocks.
        state.PauseTiming();
        rig.refillAll();
        state.ResumeTiming();

        rig.processAll();
        benchmark::ClobberMemory();
    }

    countRealTimeFactor (state, blocksPerIteration);
}

/** One block per block period, as a host calls it, with the rest of the period untimed: each
    call starts with whatever the pause left of the caches and branch predictors. */
void processBlockHostLike (benchmark::State& state, Scenario scenario)
{
    using Clock = std::chrono::steady_clock;

    Rig rig (scenario);
    size_t next = 0;
    std::vector<double> callMicroseconds;
    callMicroseconds.reserve (static_cast<size_t> (state.max_iterations));

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.refill (next);
        std::this_thread::sleep_for (std::chrono::duration<double> (blockSeconds));
        state.ResumeTiming();

        const auto start = Clock::now();
        rig.processor.processBlock (rig.buffers[next], rig.midi);
        benchmark::ClobberMemory();
        callMicroseconds.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        next = (next + 1) % rig.buffers.size();
    }

    countRealTimeFactor (state, 1);

    // A call the virtual machine's neighbours or the scheduler interrupted weighs in the mean as
    // ten ordinary ones; the median of the calls is what compares builds.
    if (callMicroseconds.empty())
        return;

    const auto middle = callMicroseconds.begin() + static_cast<std::ptrdiff_t> (callMicroseconds.size() / 2);
    std::nth_element (callMicroseconds.begin(), middle, callMicroseconds.end());
    state.counters["medianCall_us"] = *middle;
}

// Every call sleeps a block period, so the count of calls is fixed rather than grown until the
// timed part alone fills the benchmark's minimum time.
constexpr benchmark::IterationCount hostLikeCalls = 400;

#define HALVORA_BENCHMARK_CASE(name, ...)                                           \
    BENCHMARK_CAPTURE (processBlock, name, Scenario { __VA_ARGS__ });               \
    BENCHMARK_CAPTURE (processBlockHostLike, name, Scenario { __VA_ARGS__ })->Iterations (hostLikeCalls);

HALVORA_BENCHMARK_CASE (manualStereoDenoiseOn, 0.0f, true, false)
HALVORA_BENCHMARK_CASE (manualStereoDenoiseOff, 0.0f, false, false)
HALVORA_BENCHMARK_CASE (manualStereoDenoiseOffNarrowVectors, 0.0f, false, false, false, true)
HALVORA_BENCHMARK_CASE (manualLikeInputDenoiseOn, 2.0f, true, false)
HALVORA_BENCHMARK_CASE (outputMuted, 0.0f, true, true)
HALVORA_BENCHMARK_CASE (virtualStereoDenoiseOn, 0.0f, true, false, true)
HALVORA_BENCHMARK_CASE (virtualOneChannelPerString, 1.0f, true, false, true)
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
