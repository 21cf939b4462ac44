#pragma once

#include "BlockValues.h"
#include "NoiseReduction.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Processing
{
/** The virtual pickup mix: per string a pickup between two rows, blended linearly, with its
    own volume and pan, written as a stereo pair or one output per string. Owns the slices of
    row samples it blends. */
class VirtualPickupMix
{
public:
    /** A string's parameter values, as the processor reads them for a block. */
    struct StringValues
    {
        float position = 0.0f;
        float volume = 1.0f;
        float pan = 0.0f;
    };

    /** The strings that have parameters of their own; the others sit on row A, at full volume,
        centred. */
    using StringTable = std::array<StringValues, numStringParameterSets>;

    /** Sizes the row slices for slices of samplesPerBlock samples. */
    void prepare (int samplesPerBlock);

    /** Mixes the strings into the buffer's first outputs and clears the others up to the active
        count; returns the first of those it left silent. */
    int process (juce::AudioBuffer<float>& buffer,
                 const BlockValues& block,
                 const MixInputs& inputs,
                 const StringTable& strings,
                 NoiseReduction& noiseReduction);

private:
    /** A string's virtual pickup for one block: the two rows it blends and how. */
    struct Pickup
    {
        int lowerChannel = 0;
        int upperChannel = 0;
        float upperWeight = 0.0f;
        float volume = 1.0f;
        float pan01 = 0.5f;
        int lowerSlot = 0; // where a slice's row samples wait
        int upperSlot = 0;
    };

    using Pickups = std::array<Pickup, maxStrings>;

    static constexpr int maxRowSlots = 2 * maxStrings;
    static constexpr int blendSlot = maxRowSlots;

    static Pickup pickupFor (int string, const BlockValues& block, const StringTable& strings);
    float* slot (int index);
    void gatherRows (Pickups& pickups, int start, int length, const BlockValues& block, const MixInputs& inputs, NoiseReduction& noiseReduction);
    void blendRows (const Pickup& pickup, float* destination, int length);
    void writeStrings (juce::AudioBuffer<float>& buffer, const Pickups& pickups, int start, int length, const BlockValues& block);
    void writeStereo (juce::AudioBuffer<float>& buffer, const Pickups& pickups, int start, int length, const BlockValues& block);

    int blockCapacity = 1;
    std::vector<float> slots;
};
} // namespace Processing
