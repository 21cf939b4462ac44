#include "HostedPlugin.h"

// What hosts throw at a plug-in, through the bundle: every common rate and block
// size, random automation, threads, state round trips and instance churn. Each
// test runs for seconds, also in the address-sanitizer build. (A block larger
// than prepared is tested on the processor: through VST3, JUCE's client writes
// past its own buffers first.)
namespace
{
using TestSupport::busChannels;
using TestSupport::firstBadSample;

constexpr double sampleRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 1, 17, 64, 512, 2048 };

// Enough samples of each kind for the filters to ring and then decay, where
// denormals would show, without thousands of blocks per case at small sizes.
constexpr int noiseSamplesPerCase = 1024;
constexpr int silentSamplesPerCase = 1024;

struct Blocks
{
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::Random random { 7 };
    juce::MidiBuffer midi;

    Blocks (juce::AudioProcessor& p, int blockSize) : processor (p), buffer (busChannels, blockSize) {}

    /** Processes blocks of noise, or of silence, and describes the first bad output sample. */
    juce::String process (int count, bool silent = false)
    {
        for (int b = 0; b < count; ++b)
        {
            if (silent)
                buffer.clear();
            else
                TestSupport::fillWithNoise (buffer, random);

            processor.processBlock (buffer, midi);

            if (auto bad = firstBadSample (buffer); bad.isNotEmpty())
                return "block " + juce::String (b) + ": " + bad;
        }

        return {};
    }
};

int blocksFor (int samples, int blockSize) { return std::max (2, samples / blockSize); }

juce::MemoryBlock savedState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}
} // namespace

TEST_F (HostedPlugin, EveryRateAndBlockSizeGivesFiniteNormalOutput)
{
    for (auto rate : sampleRates)
    {
        for (auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (blockSize) + " samples");
            instance->prepareToPlay (rate, blockSize);

            Blocks blocks (*instance, blockSize);
            ASSERT_EQ (blocks.process (blocksFor (noiseSamplesPerCase, blockSize)), juce::String());
            ASSERT_EQ (blocks.process (blocksFor (silentSamplesPerCase, blockSize), true), juce::String());

            instance->releaseResources();
        }
    }
}

TEST_F (HostedPlugin, RandomParameterValuesBetweenBlocksKeepTheOutputFinite)
{
    // Setting a parameter reaches the plug-in's controller at once, which is most
    // of this test's time under the address sanitizer: a few blocks follow each
    // setting, the first with the changes, the next ones steady.
    constexpr int blockSize = 64;
    constexpr int settingsPerMode = 125;
    constexpr int blocksPerSetting = 3;
    auto* controlMode = parameterNamed ("Control Mode");
    auto* outputMode = parameterNamed ("Output Mode");
    ASSERT_NE (controlMode, nullptr);
    ASSERT_NE (outputMode, nullptr);

    instance->prepareToPlay (testSampleRate, blockSize);
    Blocks blocks (*instance, blockSize);
    juce::Random random (11);

    for (float control : { 0.0f, 1.0f })
    {
        for (float output : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE ("control mode " + juce::String (control) + ", output mode " + juce::String (output));

            for (int setting = 0; setting < settingsPerMode; ++setting)
            {
                TestSupport::setRandomParameterValues (*instance, random);
                controlMode->setValueNotifyingHost (control);
                outputMode->setValueNotifyingHost (output);
                ASSERT_EQ (blocks.process (blocksPerSetting), juce::String()) << "setting " << setting;
            }
        }
    }

    instance->releaseResources();
}

TEST_F (HostedPlugin, ProcessesWhileParametersAndStateChangeOnOtherThreads)
{
    constexpr int blockSize = 64;
    instance->prepareToPlay (testSampleRate, blockSize);

    const auto run = TestSupport::processWhileParametersAndStateChange (*instance, blockSize, std::chrono::milliseconds (1500));

    EXPECT_GT (run.blocks, 0);
    EXPECT_GT (run.parameterRounds, 0);
    EXPECT_GT (run.stateRounds, 0);
    EXPECT_EQ (run.firstBadSample, juce::String());
    instance->releaseResources();
}

TEST_F (HostedPlugin, StateRestoredIntoAFreshInstanceSavesTheSameBytes)
{
    juce::Random random (13);
    TestSupport::setRandomParameterValues (*instance, random);

    // The plug-in rounds some values that the host set (to its 0.01 steps, to whole
    // numbers) without telling the host, and a restore gives the state its (empty)
    // "MidiMappings" child. One restore of the instance's own state settles both.
    const auto first = savedState (*instance);
    instance->setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    const auto original = savedState (*instance);
    instance->setStateInformation (original.getData(), static_cast<int> (original.getSize()));
    ASSERT_TRUE (savedState (*instance) == original);

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (original.getData(), static_cast<int> (original.getSize()));

    EXPECT_TRUE (savedState (*fresh) == original);

    for (int i = 0; i < TestSupport::ownParameterCount; ++i)
        EXPECT_FLOAT_EQ (fresh->getParameters()[i]->getValue(), instance->getParameters()[i]->getValue())
            << instance->getParameters()[i]->getName (256);
}

TEST_F (HostedPlugin, SurvivesRepeatedCreatePrepareProcessReleaseDestroy)
{
    constexpr int rounds = 5;
    instance.reset();

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + juce::String (round));
        auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);

        for (int preparation = 0; preparation < 2; ++preparation)
        {
            const auto setting = static_cast<size_t> (round + preparation) % std::size (blockSizes);
            plugin->prepareToPlay (sampleRates[setting], blockSizes[setting]);

            Blocks blocks (*plugin, blockSizes[setting]);
            ASSERT_EQ (blocks.process (4), juce::String());
            plugin->releaseResources();
        }
    }
}
