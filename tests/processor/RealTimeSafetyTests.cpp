/*
 * Checks that a prepared processor, once it has had one block to settle, processes further blocks
 * without a single heap allocation. The check runs across output modes, control modes, grid sizes
 * and block lengths that differ from the prepared one, and a second test confirms the counter
 * registers allocations at all. A third test writes non-finite strings into a saved state,
 * restores it, and requires every output sample and output level to stay finite. setBusyMix is
 * shared setup that gives every bus channel its own volume, pan and delay, so the mix and delay
 * paths do real work.
 */
#include "AllocationCounter.h"
#include "ProcessorTestHelpers.h"

using namespace TestHelpers;

namespace
{
// Stops at the first NaN or infinity, so one bad sample anywhere in any channel fails the buffer.
bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (ch, n)))
                return false;

    return true;
}

/** Every channel unmuted with its own volume, pan and delay. */
void setBusyMix (Host& host)
{
    // Unmutes every channel first, so each one contributes to the mix.
    host.setForChannels ("muted", 0, numBusChannels, 0.0f);

    for (int i = 0; i < numBusChannels; ++i)
    {
        // Example: channel 10 gets volume 0.3, pan -1 + 10/32 = -0.6875 and delay 15; channel 63
        // gets volume 0.83, pan 0.96875 and delay 94.5, so pans spread across nearly the whole
        // range.
        const auto index = static_cast<float> (i);
        host.set ("volume" + juce::String (i), 0.2f + 0.01f * index);
        host.set ("pan" + juce::String (i), -1.0f + index / 32.0f);
        host.set ("delay" + juce::String (i), 1.5f * index);
    }
}
} // namespace

TEST (RealTimeSafety, SteadyBlocksAllocateNothing)
{
    // configure runs after setBusyMix, so each case changes one thing on top of the busy mix.
    struct Case
    {
        const char* name;
        int preparedBlockSize;
        int blockSize;
        std::function<void (Host&)> configure;
    };

    // The last two cases process 700-sample blocks on a processor prepared for 128 and 37-sample
    // blocks on one prepared for 512; "grid beyond the bus" asks for 10 x 8 = 80 internal channels
    // on a 64-channel bus.
    const Case cases[] = {
        { "stereo, denoise on", 512, 512, [] (Host&) {} },
        { "stereo, denoise off", 512, 512, [] (Host& host) { host.set ("denoise", 0.0f); } },
        { "one channel per string", 512, 512, [] (Host& host) { host.set ("outputMode", Host::oneChannelPerString); } },
        { "like input, blend mode", 512, 512, [] (Host& host) { host.set ("outputMode", Host::likeInput); host.set ("blendMode", 1.0f); } },
        { "output muted", 512, 512, [] (Host& host) { host.set ("outMute", 1.0f); } },
        { "virtual position", 512, 512, [] (Host& host) { host.set ("controlMode", 1.0f); } },
        { "smaller grid", 512, 512, [] (Host& host) { host.setGrid (3, 5); } },
        { "grid beyond the bus", 512, 512, [] (Host& host) { host.setGrid (10, 8); } },
        { "blocks longer than prepared", 128, 700, [] (Host&) {} },
        { "shorter blocks", 512, 37, [] (Host&) {} },
    };

    for (const auto& c : cases)
    {
        Host host (48000.0, c.preparedBlockSize);
        setBusyMix (host);
        c.configure (host);
        // The fixed seed gives every case the same noise.
        auto buffer = noiseBuffer (c.blockSize, 0.1f, 11);
        // processBlock works in place, so this untouched copy lets each counted block start from
        // the same input.
        const auto input = buffer;

        // The first block may bring the filter banks to the grid.
        host.process (buffer);

        // Counting starts here, after the warm-up block, so only the steady blocks are measured.
        const AllocationCounter allocations;

        for (int b = 0; b < 20; ++b)
        {
            // Passing true lets makeCopyOf reuse the buffer's existing storage, so the copy itself
            // adds no allocation inside the counted loop.
            buffer.makeCopyOf (input, true);
            host.process (buffer);
        }

        EXPECT_EQ (allocations.getCount(), 0u) << c.name;
    }
}

TEST (RealTimeSafety, CounterSeesAllocations)
{
    const AllocationCounter allocations;
    auto vector = std::make_unique<std::vector<int>> (100);
    // make_unique allocates the vector object and the vector allocates storage for its 100 ints,
    // so a working counter sees at least two.
    EXPECT_GE (allocations.getCount(), 2u);
}

TEST (RealTimeSafety, NonFiniteValuesInARestoredStateNeitherCrashNorPoisonTheOutput)
{
    // What a damaged state chunk or preset file can hold; JUCE hands "nan" through to the raw
    // values of float parameters.
    const std::map<juce::String, juce::String> values {
        { "delay0", "nan" }, { "delay1", "inf" }, { "delay2", "-inf" }, { "delay3", "nan" },
        { "hpFreq", "nan" }, { "lpFreq", "nan" }, { "qValue", "nan" },
        { "volume4", "nan" }, { "pan5", "nan" }, { "outVol", "nan" },
        { "position0", "nan" }, { "vpVolume1", "nan" }, { "vpPan2", "nan" },
    };

    // Runs all four combinations of the two control modes and the two output modes.
    for (const auto controlMode : { 0.0f, 1.0f })
    for (const auto outputMode : { Host::stereo, Host::likeInput })
    {
        Host host (48000.0, 256);
        setBusyMix (host);
        host.set ("controlMode", controlMode);
        host.set ("outputMode", outputMode);

        auto xml = host.processor.apvts.copyState().createXml();

        // Only the attributes of children whose id is in the map are overwritten; every other
        // parameter keeps its busy-mix value.
        for (auto* child : xml->getChildIterator())
            if (const auto found = values.find (child->getStringAttribute ("id")); found != values.end())
                child->setAttribute ("value", found->second);

        host.processor.apvts.replaceState (juce::ValueTree::fromXml (*xml));

        // Confirms the NaNs really reached the processor; without this the finiteness checks could
        // pass with nothing bad restored.
        for (const auto* id : { "delay0", "hpFreq", "lpFreq", "qValue", "volume4", "outVol", "position0" })
            ASSERT_TRUE (std::isnan (host.processor.apvts.getRawParameterValue (id)->load())) << id << " did not reach the raw value";

        // Thirty blocks with a new seed each, so a NaN held in delay lines or filter state would
        // have time to reach the output.
        for (int b = 0; b < 30; ++b)
        {
            auto buffer = noiseBuffer (256, 0.5f, static_cast<unsigned int> (b));
            host.process (buffer);
            ASSERT_TRUE (allFinite (buffer)) << "control " << controlMode << ", output " << outputMode << ", block " << b;
        }

        for (int i = 0; i < numBusChannels; ++i)
            EXPECT_TRUE (std::isfinite (host.processor.getOutputLevel (i))) << i;
    }
}
