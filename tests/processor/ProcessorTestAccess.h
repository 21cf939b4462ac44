#pragma once

#include "PluginProcessor.h"

#include <mutex>

/** Hands end-to-end tests the processor's stages, to look at what blocks left in them, and
    switches the filters' vector width, which preparation takes from the machine. */
struct ProcessorTestAccess
{
    static void useWideLanes (HalvoraAudioProcessor& p, bool use) { p.filterBank.useWideLanes (use); }
    static const Processing::NoiseReduction& noiseReduction (const HalvoraAudioProcessor& p) { return p.noiseReduction; }
    static const Processing::DelayRings& delayRings (const HalvoraAudioProcessor& p) { return p.manualMix.delayRings(); }
    static Processing::MidiMappingTable& midiMappings (HalvoraAudioProcessor& p) { return p.midiMappings; }
};

/** Runs the MIDI table's detection of preset steps as playback does, under its lock, with a
    pause of the test's own between the reads of the step parameters and of their hold. */
struct MidiMappingTableTestAccess
{
    template <typename Pause>
    static void detectPresetStepsPausingBetweenReads (Processing::MidiMappingTable& table, Pause&& pause)
    {
        const std::lock_guard<std::mutex> lock (table.midiMappingsLock);
        table.requestPresetStepsOnRisingEdges (pause);
    }
};
