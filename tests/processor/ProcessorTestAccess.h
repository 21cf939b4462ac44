#pragma once

#include "PluginProcessor.h"

/** Reaches the processor's internals that the tests inspect. */
struct ProcessorTestAccess
{
    using Bank = std::vector<juce::dsp::IIR::Filter<float>>;

    static const Bank& highPassFilters (const HalvoraAudioProcessor& p) { return p.highPassFilters; }
    static const Bank& lowPassFilters (const HalvoraAudioProcessor& p) { return p.lowPassFilters; }
    static int delayLineLength (const HalvoraAudioProcessor& p) { return p.delayLineLength; }
    static void useWideLanes (HalvoraAudioProcessor& p, bool use) { p.wideLanes = use; }
    static const std::vector<std::vector<float>>& delayLines (const HalvoraAudioProcessor& p) { return p.delayLines; }

    static float processMovingAverage (HalvoraAudioProcessor& p, int channel, float x) { return p.processMovingAverage (channel, x); }
    static float updateEnvelope (HalvoraAudioProcessor& p, int channel, float x) { return p.updateEnvelope (channel, x); }
    static float computeMix (const HalvoraAudioProcessor& p, float level) { return p.computeMix (level); }
    static float computeMixFast (const HalvoraAudioProcessor& p, float level) { return p.computeMixFast (level); }
    static std::vector<float> computeMixes (const std::vector<float>& levels)
    {
        std::vector<float> weights (levels.size());
        HalvoraAudioProcessor::computeMixes (levels.data(), weights.data(), static_cast<int> (levels.size()));
        return weights;
    }

    static float reduceNoise (HalvoraAudioProcessor& p, int channel, float x) { return p.reduceNoise (channel, x); }

    struct NoiseState
    {
        std::array<float, 64> window;
        float sum;
        int index;
        float envelope;

        bool operator== (const NoiseState& other) const
        {
            return window == other.window && juce::exactlyEqual (sum, other.sum) && index == other.index
                   && juce::exactlyEqual (envelope, other.envelope);
        }
    };

    static NoiseState noiseState (const HalvoraAudioProcessor& p, int channel)
    {
        const auto c = static_cast<size_t> (channel);
        return { p.maWindow[c], p.maSum[c], p.maIndex[c], p.envelope[c] };
    }

    static int delayWritePos (const HalvoraAudioProcessor& p, int channel) { return p.delayWritePos[static_cast<size_t> (channel)]; }

    static void deliverMessageThreadRequests (HalvoraAudioProcessor& p) { p.messageThreadRequests.deliverPending(); }
    static void disarmLearning (HalvoraAudioProcessor& p) { p.isLearning.store (false); }
    static void rebuildMidiMappings (HalvoraAudioProcessor& p) { p.rebuildMidiMappings(); }

    static size_t numberOfMidiMappings (const HalvoraAudioProcessor& p)
    {
        const std::lock_guard<std::mutex> lock (p.midiMappingsLock);
        return p.midiMappings.size();
    }
};
