/*
 * Mixes each string's signal from a virtual pickup placed between two rows of input channels, with
 * channel = row × stringCount + string. process works through the block in slices no longer than
 * the prepared capacity. For each slice, gatherRows copies each pickup's two rows, with gain
 * applied, into owned slots and denoises the rows that have input. writeStereo or writeStrings
 * then blends the rows per string into the outputs. prepare must run before process so that the
 * slots exist.
 */
#include "VirtualPickupMix.h"

namespace Processing
{
void VirtualPickupMix::prepare (int samplesPerBlock)
{
    // A size of zero or less still gives capacity 1, so the slice loop in process always advances.
    blockCapacity = std::max (1, samplesPerBlock);
    // One slot for each possible row, two per string, plus the blend slot that writeStereo uses;
    // each slot is blockCapacity samples long.
    slots.assign (static_cast<size_t> ((maxRowSlots + 1) * blockCapacity), 0.0f);
}

VirtualPickupMix::Pickup VirtualPickupMix::pickupFor (int string, const BlockValues& block, const StringTable& strings)
{
    Pickup pickup;

    // Strings without parameters of their own sit on row A, at full volume, centred.
    float rowCoordinate = 1.0f;

    if (string < numStringParameterSets)
    {
        const auto& values = strings[static_cast<size_t> (string)];
        // Positions 0 to 1 span coordinates 0 to rowCount; with 3 rows, position 0.5 gives 1.5,
        // halfway between rows A and B.
        rowCoordinate = values.position * static_cast<float> (block.rowCount);
        pickup.volume = values.volume;
        // Maps pan -1, 0 and 1 to 0, 0.5 and 1.
        pickup.pan01 = (values.pan + 1.0f) * 0.5f;
    }

    // Row r lies at r + 1; below row A the blend carries on along the line through rows A and B.
    const auto lastRow = block.rowCount - 1;
    // With 3 rows, coordinate 1.5 gives lower row 0, upper row 1 and weight 0.5. Coordinate 0
    // gives lower row 0 and weight -1, so the blend is 2A - B. Coordinate 3 gives row 2 for both
    // and weight 0. With a single row both channels match, so the weight has no effect.
    const auto lowerRow = juce::jlimit (0, lastRow, static_cast<int> (std::floor (rowCoordinate)) - 1);
    pickup.lowerChannel = lowerRow * block.stringCount + string;
    pickup.upperChannel = juce::jlimit (0, lastRow, lowerRow + 1) * block.stringCount + string;
    pickup.upperWeight = rowCoordinate - static_cast<float> (lowerRow + 1);
    return pickup;
}

int VirtualPickupMix::process (juce::AudioBuffer<float>& buffer,
                               const BlockValues& block,
                               const MixInputs& inputs,
                               const StringTable& strings,
                               NoiseReduction& noiseReduction)
{
    Pickups pickups;
    // The pickups are fixed for the whole call, so every slice uses the same rows and weights.
    for (int s = 0; s < block.stringCount; ++s)
        pickups[static_cast<size_t> (s)] = pickupFor (s, block, strings);

    const bool stereo = block.isStereo();
    const int firstUnwritten = block.numVirtualOutputChannels();

    // Every row of a slice is read before any output of it is written, so the in-place
    // writes never meet a sample still to be read; each row's noise reduction is its own
    // channel's, so running it row by row over the slice equals running it sample by sample.
    for (int start = 0; start < block.numSamples; start += blockCapacity)
    {
        const auto length = std::min (blockCapacity, block.numSamples - start);
        gatherRows (pickups, start, length, block, inputs, noiseReduction);

        if (stereo)
            writeStereo (buffer, pickups, start, length, block);
        else
            writeStrings (buffer, pickups, start, length, block);

        // Without this, channels past the mixed outputs but within the active count would keep
        // whatever they held.
        for (int c = firstUnwritten; c < block.activeChannelCount; ++c)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (c, start), length);
    }

    return firstUnwritten;
}

float* VirtualPickupMix::slot (int index)
{
    return slots.data() + index * blockCapacity;
}

void VirtualPickupMix::gatherRows (Pickups& pickups, int start, int length, const BlockValues& block, const MixInputs& inputs, NoiseReduction& noiseReduction)
{
    std::array<int, maxRowSlots> rowChannels {};
    std::array<float*, maxRowSlots> soundingRows {};
    int numSounding = 0;
    int nextSlot = 0;

    // A row that has no input gives silence and its noise-reduction state stands still.
    auto gatherRow = [&] (int channel) {
        // Slots are taken in order, at most two per string.
        const auto index = nextSlot++;
        auto* row = slot (index);
        const auto* input = channel < block.activeChannelCount ? inputs.channels[static_cast<size_t> (channel)] : nullptr;

        if (input == nullptr)
        {
            juce::FloatVectorOperations::clear (row, length);
            return index;
        }

        // Copying the input into the slot with its row gain frees that input for the in-place
        // output writes later in the slice.
        juce::FloatVectorOperations::multiply (row, input + start, inputs.rowGains[static_cast<size_t> (channel)], length);
        rowChannels[static_cast<size_t> (numSounding)] = channel;
        soundingRows[static_cast<size_t> (numSounding++)] = row;
        return index;
    };

    for (int s = 0; s < block.stringCount; ++s)
    {
        auto& pickup = pickups[static_cast<size_t> (s)];
        pickup.lowerSlot = gatherRow (pickup.lowerChannel);
        // When the clamp gives both rows the same channel, one slot serves both and that row is
        // denoised only once.
        pickup.upperSlot = pickup.upperChannel == pickup.lowerChannel ? pickup.lowerSlot : gatherRow (pickup.upperChannel);
    }

    if (! block.denoise)
        return;

    constexpr int channelsAtOnce = NoiseReduction::maxChannelsAtOnce;

    // Only sounding rows are denoised, in batches of at most maxChannelsAtOnce; for example, 7
    // rows with 4 at once run as batches of 4 and 3.
    for (int first = 0; first < numSounding; first += channelsAtOnce)
        noiseReduction.reduceNoiseInLanes (rowChannels.data() + first,
                                           soundingRows.data() + first,
                                           std::min (channelsAtOnce, numSounding - first),
                                           length);
}

void VirtualPickupMix::blendRows (const Pickup& pickup, float* destination, int length)
{
    const auto* lower = slot (pickup.lowerSlot);
    const auto* upper = slot (pickup.upperSlot);

    for (int n = 0; n < length; ++n)
        destination[n] = ((1.0f - pickup.upperWeight) * lower[n] + pickup.upperWeight * upper[n]) * pickup.volume;
}

void VirtualPickupMix::writeStrings (juce::AudioBuffer<float>& buffer, const Pickups& pickups, int start, int length, const BlockValues& block)
{
    for (int s = 0; s < block.stringCount; ++s)
    {
        auto* output = buffer.getWritePointer (s, start);
        blendRows (pickups[static_cast<size_t> (s)], output, length);
        juce::FloatVectorOperations::multiply (output, block.outputGain, length);
    }
}

void VirtualPickupMix::writeStereo (juce::AudioBuffer<float>& buffer, const Pickups& pickups, int start, int length, const BlockValues& block)
{
    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (1, start);
    auto* blended = slot (blendSlot);

    // Both outputs are cleared only after the rows have been gathered, so no input still to be
    // read is lost; the strings are then summed in.
    juce::FloatVectorOperations::clear (left, length);
    juce::FloatVectorOperations::clear (right, length);

    for (int s = 0; s < block.stringCount; ++s)
    {
        const auto& pickup = pickups[static_cast<size_t> (s)];
        blendRows (pickup, blended, length);
        // This is a linear pan: a centred string adds half its blend to each side.
        juce::FloatVectorOperations::addWithMultiply (left, blended, 1.0f - pickup.pan01, length);
        juce::FloatVectorOperations::addWithMultiply (right, blended, pickup.pan01, length);
    }

    juce::FloatVectorOperations::multiply (left, block.outputGain, length);
    juce::FloatVectorOperations::multiply (right, block.outputGain, length);
}
} // namespace Processing
