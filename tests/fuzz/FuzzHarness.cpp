#include "FuzzHarness.h"

#include "StressHelpers.h"

namespace Fuzz
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr uint32_t chunkMagic = 0x21324356;
const juce::String presetName { "fuzz" };

juce::File presetFile()
{
    return Service::PresetManager::defaultPresetDirectory.getChildFile (presetName + Service::PresetManager::presetFileExtension);
}

void appendLittleEndian (juce::MemoryOutputStream& out, uint32_t value)
{
    out.writeInt (static_cast<int> (value));
}
} // namespace

Harness::Harness()
    : buffer (TestSupport::busChannels, blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    processor.getStateInformation (defaultState);
}

bool Harness::presetFolderIsInTemporaryHome()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))
           && Service::PresetManager::defaultPresetDirectory.isAChildOf (home);
}

juce::String Harness::restoreChunk (const uint8_t* data, size_t size)
{
    processor.setStateInformation (defaultState.getData(), static_cast<int> (defaultState.getSize()));
    processor.setStateInformation (data, static_cast<int> (size));
    return processAfterInput();
}

juce::String Harness::restoreXmlText (const uint8_t* data, size_t size)
{
    // The layout of AudioProcessor::copyXmlToBinary: magic, text length, text, a zero byte.
    juce::MemoryBlock chunk;
    {
        juce::MemoryOutputStream out (chunk, false);
        appendLittleEndian (out, chunkMagic);
        appendLittleEndian (out, static_cast<uint32_t> (size));
        out.write (data, size);
        out.writeByte (0);
    }

    return restoreChunk (static_cast<const uint8_t*> (chunk.getData()), chunk.getSize());
}

juce::String Harness::loadPresetFile (const uint8_t* data, size_t size)
{
    if (! presetFolderIsInTemporaryHome())
        return "the preset folder " + Service::PresetManager::defaultPresetDirectory.getFullPathName()
               + " is not in a temporary HOME";

    processor.setStateInformation (defaultState.getData(), static_cast<int> (defaultState.getSize()));

    if (! presetFile().replaceWithData (data, size))
        return "cannot write " + presetFile().getFullPathName();

    processor.getPresetManager().loadPreset (presetName);
    return processAfterInput();
}

// The state that the input left must still save, and the next block must come
// out finite and free of denormals.
juce::String Harness::processAfterInput()
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    juce::Random random (blockSize);
    TestSupport::fillWithNoise (buffer, random);
    processor.processBlock (buffer, midi);
    return TestSupport::firstBadSample (buffer);
}
} // namespace Fuzz
