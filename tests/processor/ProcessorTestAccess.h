#pragma once

#include "PluginProcessor.h"

/** Hands end-to-end tests the processor's stages, to look at what blocks left in them, and
    switches the filters' vector width, which preparation takes from the machine. */
struct ProcessorTestAccess
{
    static void useWideLanes (HalvoraAudioProcessor& p, bool use) { p.filterBank.useWideLanes (use); }
    static const Processing::NoiseReduction& noiseReduction (const HalvoraAudioProcessor& p) { return p.noiseReduction; }
    static const Processing::DelayRings& delayRings (const HalvoraAudioProcessor& p) { return p.manualMix.delayRings(); }
    static Processing::MidiMappingTable& midiMappings (HalvoraAudioProcessor& p) { return p.midiMappings; }
};
