/*
 * Mixes the block's active channels into the buffer's outputs. process reads each channel's
 * settings and the per-string normalisation once, then walks the block in slices of blockCapacity
 * samples. For each slice it clears the sums, runs the sounding channels in batches through
 * optional noise reduction and their delay rings, adds them in with one factor per channel, and
 * copies the sums out with the output gain. prepare must run first, since it sizes the sums and
 * the scratch that every slice uses.
 */
#include "ManualMix.h"

namespace Processing
{
namespace
{
// One batch is as many channels as the noise reduction takes in one call, and delayedScratch holds
// one stretch per channel of a batch.
constexpr int channelsPerBatch = NoiseReduction::maxChannelsAtOnce;
}

void ManualMix::prepare (double rate, int samplesPerBlock, int numChannels)
{
    delays.prepare (rate, numChannels);

    // At least one sample, so the slicing loop in process always advances, even for a block size
    // of 0.
    blockCapacity = std::max (1, samplesPerBlock);
    const auto capacity = static_cast<size_t> (blockCapacity);

    // Sized for every bus channel, so any numOutputChannels up to maxBusChannels can be indexed.
    outputAccumulators.resize (maxBusChannels);

    for (auto& accumulator : outputAccumulators)
        accumulator.assign (capacity, 0.0f);

    delayedScratch.assign (static_cast<size_t> (channelsPerBatch) * capacity, 0.0f);
    // A factor of 1 leaves every string unscaled until the first block sets real values.
    stringNormalization.fill (1.0f);
}

int ManualMix::process (juce::AudioBuffer<float>& buffer,
                        const BlockValues& block,
                        const MixInputs& inputs,
                        const ChannelTable& values,
                        NoiseReduction& noiseReduction)
{
    // Settings are read once per block, before slicing, so every slice of one block uses the same
    // gains and delays.
    readChannelSettings (block, inputs, values);
    updateStringNormalization (block);

    // For example, 1000 samples with a capacity of 512 give slices at 0 (512 samples) and at 512
    // (488 samples).
    for (int start = 0; start < block.numSamples; start += blockCapacity)
    {
        const auto length = std::min (blockCapacity, block.numSamples - start);
        clearAccumulators (block.numOutputChannels, length);
        accumulateSoundingChannels (start, length, block, inputs, noiseReduction);
        writeOutputs (buffer, start, length, block);
    }

    // The number of outputs written; writeOutputs cleared the channels from here up to the active
    // count.
    return std::min (block.numOutputChannels, buffer.getNumChannels());
}

void ManualMix::readChannelSettings (const BlockValues& block, const MixInputs& inputs, const ChannelTable& values)
{
    // soundingChannels is rebuilt each block in ascending channel order.
    numSoundingChannels = 0;

    for (int i = 0; i < block.activeChannelCount; ++i)
    {
        const auto index = static_cast<size_t> (i);
        const auto& channel = values[index];
        const auto hasInput = inputs.channels[index] != nullptr;

        // A channel with no input pointer counts as muted, so its null pointer is never read
        // later.
        channelMuted[index] = channel.muted || ! hasInput;
        channelGain[index] = channelMuted[index] ? 0.0f : channel.volume;
        // Maps pan from -1..1 to 0..1: -1 gives 0 (all left), 0 gives 0.5 and 1 gives 1.
        channelPan01[index] = (channel.pan + 1.0f) / 2.0f;
        channelDelaySamples[index] = delays.delaySamplesFor (channel.delayMilliseconds, block.sampleRate);
        channelInverted[index] = channel.inverted;

        // Muted channels skip the noise reduction, the delay and the ring write of
        // accumulateSoundingChannels.
        if (! channelMuted[index])
            soundingChannels[static_cast<size_t> (numSoundingChannels++)] = i;
    }
}

void ManualMix::updateStringNormalization (const BlockValues& block)
{
    const auto stringCount = block.stringCount;
    // Channels are laid out row by row, with channel = row * stringCount + string: 12 channels on
    // 6 strings make 2 rows.
    const auto rowsPerString = block.activeChannelCount / stringCount;

    for (int s = 0; s < stringCount; ++s)
    {
        auto unmutedRows = 0;

        // Outside blend mode unmutedRows stays 0, so every string keeps a factor of 1.
        if (block.blendMode)
            for (int r = 0; r < rowsPerString; ++r)
                if (const auto channel = r * stringCount + s; channel < block.activeChannelCount && ! channelMuted[static_cast<size_t> (channel)])
                    ++unmutedRows;

        // Two unmuted rows on a string give 1/sqrt(2), about 0.707; none or one gives 1.
        stringNormalization[static_cast<size_t> (s)] = unmutedRows >= 1 ? 1.0f / std::sqrt (static_cast<float> (unmutedRows))
                                                                        : 1.0f;
    }
}

void ManualMix::clearAccumulators (int numOutputChannels, int numSamples)
{
    for (int o = 0; o < numOutputChannels; ++o)
        juce::FloatVectorOperations::clear (outputAccumulators[static_cast<size_t> (o)].data(), numSamples);
}

void ManualMix::accumulateSoundingChannels (int startSample, int numSamples, const BlockValues& block, const MixInputs& inputs, NoiseReduction& noiseReduction)
{
    // Reused across batches; only the first count entries are set for the current batch.
    std::array<float*, channelsPerBatch> samples {};
    std::array<const float*, channelsPerBatch> delayed {};

    for (int first = 0; first < numSoundingChannels; first += channelsPerBatch)
    {
        const auto count = std::min (channelsPerBatch, numSoundingChannels - first);
        const auto* channels = soundingChannels.data() + first;

        // Offset by startSample so that each slice reads its own stretch of the input.
        for (int c = 0; c < count; ++c)
            samples[static_cast<size_t> (c)] = inputs.channels[static_cast<size_t> (channels[c])] + startSample;

        // The noise reduction works in place on the bus channel, which only this channel reads.
        if (block.denoise)
            noiseReduction.reduceNoiseInLanes (channels, samples.data(), count, numSamples);

        // Each channel's delayed samples for the slice, with the channel's stretch of
        // delayedScratch as room to assemble them.
        for (int c = 0; c < count; ++c)
            delayed[static_cast<size_t> (c)] = delays.delayed (channels[c],
                                                               channelDelaySamples[static_cast<size_t> (channels[c])],
                                                               samples[static_cast<size_t> (c)],
                                                               numSamples,
                                                               sliceScratch (c));

        accumulate (channels, delayed.data(), count, numSamples, block, inputs);

        // Only now: a long delay reads the part of the ring that this slice overwrites.
        for (int c = 0; c < count; ++c)
            delays.write (channels[c], samples[static_cast<size_t> (c)], numSamples);
    }
}

float* ManualMix::sliceScratch (int index)
{
    // Stretch c starts at c * blockCapacity; prepare sized the scratch for channelsPerBatch such
    // stretches.
    return delayedScratch.data() + index * blockCapacity;
}

float ManualMix::channelFactor (int channel, const BlockValues& block, const MixInputs& inputs) const
{
    // The polarity, gain, string normalisation and row compensation of a channel are the same
    // for all its samples, so they make one factor.
    const auto index = static_cast<size_t> (channel);
    const auto polarity = channelInverted[index] ? -1.0f : 1.0f;
    // The string is channel % stringCount, matching the row layout. Inverted, gain 0.5,
    // normalisation 0.707 and row gain 1 give -0.354.
    return polarity * channelGain[index] * stringNormalization[static_cast<size_t> (channel % block.stringCount)] * inputs.rowGains[index];
}

void ManualMix::accumulate (const int* channels, const float* const* samples, int numChannels, int numSamples, const BlockValues& block, const MixInputs& inputs)
{
    // Linear pan: the left and right gains add up to the channel factor. A pan01 of 0.25 sends
    // 0.75 of it left and 0.25 right.
    if (block.isStereo())
    {
        std::array<ChannelLanes::Lanes, channelsPerBatch> leftGains, rightGains;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto gain = channelFactor (channels[c], block, inputs);
            const auto pan01 = channelPan01[static_cast<size_t> (channels[c])];
            leftGains[static_cast<size_t> (c)] = ChannelLanes::Lanes::expand (gain * (1.0f - pan01));
            rightGains[static_cast<size_t> (c)] = ChannelLanes::Lanes::expand (gain * pan01);
        }

        accumulatePair (samples, leftGains.data(), rightGains.data(), numChannels, numSamples);
        return;
    }

    // Without stereo, pan is ignored and channel c goes to output c % numOutputChannels: with 4
    // outputs, channel 6 lands on output 2.
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::addWithMultiply (outputAccumulators[static_cast<size_t> (channels[c] % block.numOutputChannels)].data(),
                                                      samples[c],
                                                      channelFactor (channels[c], block, inputs),
                                                      numSamples);
}

void ManualMix::accumulatePair (const float* const* samples,
                                const ChannelLanes::Lanes* leftGains,
                                const ChannelLanes::Lanes* rightGains,
                                int numChannels,
                                int numSamples)
{
    // Several vectors of samples at a time, every channel added into them while they are held;
    // each sample still sums the channels in ascending order.
    constexpr int vectorsAtOnce = 4;
    // Samples past the last whole step, such as 3 of 35 when the step is 32, go through the scalar
    // loop at the end.
    constexpr int step = vectorsAtOnce * laneWidth;
    auto* left = outputAccumulators[0].data();
    auto* right = outputAccumulators[1].data();
    int n = 0;

    // Each chunk of the sums is loaded once, gets every channel added and is stored once, instead
    // of one pass over the sums per channel.
    for (; n + step <= numSamples; n += step)
    {
        std::array<ChannelLanes::Lanes, vectorsAtOnce> leftSums, rightSums;

        ChannelLanes::forEachIndex<vectorsAtOnce> ([&] (auto v) {
            leftSums[v] = ChannelLanes::loadUnaligned (left + n + static_cast<int> (v) * laneWidth);
            rightSums[v] = ChannelLanes::loadUnaligned (right + n + static_cast<int> (v) * laneWidth);
        });

        for (int c = 0; c < numChannels; ++c)
        {
            ChannelLanes::forEachIndex<vectorsAtOnce> ([&] (auto v) {
                const auto x = ChannelLanes::loadUnaligned (samples[c] + n + static_cast<int> (v) * laneWidth);
                leftSums[v] += x * leftGains[c];
                rightSums[v] += x * rightGains[c];
            });
        }

        ChannelLanes::forEachIndex<vectorsAtOnce> ([&] (auto v) {
            ChannelLanes::storeUnaligned (leftSums[v], left + n + static_cast<int> (v) * laneWidth);
            ChannelLanes::storeUnaligned (rightSums[v], right + n + static_cast<int> (v) * laneWidth);
        });
    }

    // The tail adds the channels in the same ascending order as the vector loop.
    for (; n < numSamples; ++n)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // The scalar tail takes each gain from lane 0.
            left[n] += samples[c][n] * leftGains[c].get (0);
            right[n] += samples[c][n] * rightGains[c].get (0);
        }
    }
}

void ManualMix::writeOutputs (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const BlockValues& block)
{
    // Never writes past the channels that the buffer has.
    const auto writtenChannels = std::min (block.numOutputChannels, buffer.getNumChannels());

    for (int o = 0; o < writtenChannels; ++o)
        juce::FloatVectorOperations::copyWithMultiply (buffer.getWritePointer (o, startSample),
                                                       outputAccumulators[static_cast<size_t> (o)].data(),
                                                       block.outputGain,
                                                       numSamples);

    // Bus channels past the written outputs still hold input samples; clearing them up to the
    // active count keeps that input out of the output.
    for (int o = writtenChannels; o < block.activeChannelCount; ++o)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (o, startSample), numSamples);
}
} // namespace Processing
