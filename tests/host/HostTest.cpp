/*
 * Checks what the built VST3 bundle reports through JUCE's hosting classes: its name and kind,
 * both from the scan and from the live instance; one bus of busChannels channels each way, with a
 * stereo layout refused; its own parameters' names in order, plus a bypass parameter; channels
 * that the mix does not write coming back untouched; and a state chunk that restores the same
 * normalised values into a second instance.
 */
#include "HostedPlugin.h"

namespace
{
constexpr int busChannels = TestSupport::busChannels;
constexpr int ownParameterCount = TestSupport::ownParameterCount;

// Indices 0 to 319 are five parameters per channel for 64 channels, 320 to 343 three per string
// for eight strings, then the global names in order. Index 7 gives "Muted 1" (7 % 5 = 2, 7 / 5 =
// 1); index 325 gives "Virtual Pickup Pan 1" (5 % 3 = 2, 5 / 3 = 1).
juce::String expectedOwnParameterName (int index)
{
    static const char* channelNames[] = { "Volume ", "Pan ", "Muted ", "Inv ", "Delay " };
    static const char* stringNames[] = { "Pickup Position ", "Virtual Pickup Volume ", "Virtual Pickup Pan " };
    static const char* globalNames[] = { "Previous Preset", "Next Preset", "Number of Strings", "Number of Pickup Rows",
                                         "Control Mode", "Blend Mode", "Output Mode", "Volume Comp", "Denoise",
                                         "HP Freq", "LP Freq", "Q Value", "Output Volume", "Output Muted",
                                         "Pickup Pos Link ", "Selected Tab" };
    if (index < 320)
        return channelNames[index % 5] + juce::String (index / 5);
    if (index < 344)
        return stringNames[(index - 320) % 3] + juce::String ((index - 320) / 3);
    return globalNames[index - 344];
}
} // namespace

TEST_F (HostedPlugin, ReportsItsIdentity)
{
    EXPECT_EQ (description.name, "Halvora Studio");
    EXPECT_EQ (description.manufacturerName, "Omrek");
    EXPECT_EQ (description.version, "1.1.4");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);

    // A scan reads the bundle's manifest, which carries no channel counts; the
    // live instance reports them.
    const auto live = instance->getPluginDescription();
    EXPECT_EQ (live.name, "Halvora Studio");
    EXPECT_EQ (live.manufacturerName, "Omrek");
    EXPECT_EQ (live.numInputChannels, busChannels);
    EXPECT_EQ (live.numOutputChannels, busChannels);

    EXPECT_EQ (instance->getName(), "Halvora Studio");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_F (HostedPlugin, HasOne64ChannelBusEachWayAndRefusesStereo)
{
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getTotalNumInputChannels(), busChannels);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), busChannels);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    // A refused layout must also leave the existing 64-channel buses in place.
    EXPECT_FALSE (instance->setBusesLayout (stereo));
    EXPECT_EQ (instance->getTotalNumInputChannels(), busChannels);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), busChannels);
}

TEST_F (HostedPlugin, ExposesItsParametersInOrderWithBypass)
{
    const auto& parameters = instance->getParameters();
    // At least one beyond the plug-in's own parameters, for the bypass parameter the host adds.
    ASSERT_GE (parameters.size(), ownParameterCount + 1);

    for (int i = 0; i < ownParameterCount; ++i)
        EXPECT_EQ (parameters[i]->getName (256), expectedOwnParameterName (i)) << "index " << i;

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (256), "Bypass");
}

TEST_F (HostedPlugin, ProcessesEvery64ChannelBlockAndKeepsChannelsInPlace)
{
    // One string with one row: the stereo mix writes channels 0 and 1, and every
    // other channel must come back as it went in, in its own place.
    parameterNamed ("Number of Strings")->setValueNotifyingHost (0.0f);
    parameterNamed ("Number of Pickup Rows")->setValueNotifyingHost (0.0f);
    instance->prepareToPlay (testSampleRate, testBlockSize);

    juce::AudioBuffer<float> buffer (busChannels, testBlockSize);
    juce::MidiBuffer midi;

    // Each block refills the buffer, since processBlock overwrites it in place.
    for (int block = 0; block < 8; ++block)
    {
        fillWithChannelNumbers (buffer);
        instance->processBlock (buffer, midi);
    }

    // A passed-through channel holds its number plus one, so channel 5 must read 6.0 at the start,
    // middle and end of the block.
    for (int c = 2; c < busChannels; ++c)
        for (int n : { 0, testBlockSize / 2, testBlockSize - 1 })
            EXPECT_EQ (buffer.getSample (c, n), static_cast<float> (c + 1)) << "channel " << c;

    for (int c : { 0, 1 })
        for (int n = 0; n < testBlockSize; ++n)
            ASSERT_EQ (buffer.getSample (c, n), 0.0f) << "the only channel is muted by default; channel " << c;

    instance->releaseResources();
}

TEST_F (HostedPlugin, StateRoundTripsThroughTheHost)
{
    struct Change { const char* name; float value; };
    const Change changes[] = {
        { "Volume 3", 0.25f },
        { "Muted 0", 0.0f },
        { "Q Value", 0.5f },
        { "Output Mode", 1.0f },
    };

    for (const auto& c : changes)
    {
        auto* parameter = parameterNamed (c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        parameter->setValueNotifyingHost (c.value);
    }

    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);

    auto restored = createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));

    // Only the plug-in's own parameters are compared, not the bypass that follows them.
    for (int i = 0; i < ownParameterCount; ++i)
        EXPECT_FLOAT_EQ (restored->getParameters()[i]->getValue(), instance->getParameters()[i]->getValue())
            << instance->getParameters()[i]->getName (256);
}
