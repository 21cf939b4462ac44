#pragma once

#include "PluginProcessor.h"

/** Reaches the processor's internals that the tests inspect. */
struct ProcessorTestAccess
{
    using Bank = Processing::FilterBank::Bank;

    static const Bank& highPassFilters (const HalvoraAudioProcessor& p) { return p.filterBank.highPassBank(); }
    static const Bank& lowPassFilters (const HalvoraAudioProcessor& p) { return p.filterBank.lowPassBank(); }
    static int delayLineLength (const HalvoraAudioProcessor& p) { return p.manualMix.delayRings().maxDelaySamples(); }
    static void useWideLanes (HalvoraAudioProcessor& p, bool use) { p.filterBank.useWideLanes (use); }
    static std::vector<std::vector<float>> delayLines (const HalvoraAudioProcessor& p)
    {
        std::vector<std::vector<float>> rings;
        for (int c = 0; c < p.manualMix.delayRings().numRings(); ++c)
            rings.push_back (p.manualMix.delayRings().ring (c));
        return rings;
    }

    static float processMovingAverage (HalvoraAudioProcessor& p, int channel, float x) { return p.noiseReduction.processMovingAverage (channel, x); }
    static float updateEnvelope (HalvoraAudioProcessor& p, int channel, float x) { return p.noiseReduction.updateEnvelope (channel, x); }
    static float computeMix (const HalvoraAudioProcessor& p, float level) { return p.noiseReduction.computeMix (level); }
    static float computeMixFast (const HalvoraAudioProcessor& p, float level) { return p.noiseReduction.computeMixFast (level); }
    static std::vector<float> computeMixes (const std::vector<float>& levels)
    {
        std::vector<float> weights (levels.size());
        Processing::NoiseReduction::computeMixes (levels.data(), weights.data(), static_cast<int> (levels.size()));
        return weights;
    }

    static float reduceNoise (HalvoraAudioProcessor& p, int channel, float x) { return p.noiseReduction.reduceNoise (channel, x); }

    using NoiseState = Processing::NoiseReduction::ChannelState;
    static NoiseState noiseState (const HalvoraAudioProcessor& p, int channel) { return p.noiseReduction.state (channel); }

    static int delayWritePos (const HalvoraAudioProcessor& p, int channel) { return p.manualMix.delayRings().writePosition (channel); }

    static void deliverMessageThreadRequests (HalvoraAudioProcessor& p) { p.midiMappings.deliverPending(); }
    static void disarmLearning (HalvoraAudioProcessor& p) { p.midiMappings.stopLearning(); }
    static void rebuildMidiMappings (HalvoraAudioProcessor& p) { p.midiMappings.rebuildFromState(); }
    static size_t numberOfMidiMappings (const HalvoraAudioProcessor& p) { return p.midiMappings.numMappings(); }
};
