#include "FuzzHarness.h"

#include <gtest/gtest.h>

// Every input that once broke a fuzz target stays in the regressions folder, in
// the subfolder of its target's entry point, and is fed through it again here.
namespace
{
using EntryPoint = juce::String (Fuzz::Harness::*) (const uint8_t*, size_t);

void replayEveryInputIn (const char* subfolder, EntryPoint entryPoint)
{
    const auto folder = juce::File (HALVORA_FUZZ_REGRESSIONS).getChildFile (subfolder);
    const auto inputs = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (inputs.isEmpty()) << folder.getFullPathName();

    Fuzz::Harness harness;

    for (const auto& input : inputs)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (input.loadFileAsData (bytes)) << input.getFullPathName();

        EXPECT_EQ ((harness.*entryPoint) (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), juce::String())
            << input.getFileName();
    }
}
} // namespace

TEST (FuzzRegressions, StateChunks) { replayEveryInputIn ("chunk", &Fuzz::Harness::restoreChunk); }
TEST (FuzzRegressions, StateXmlTexts) { replayEveryInputIn ("xml", &Fuzz::Harness::restoreXmlText); }

TEST (FuzzRegressions, PresetFiles)
{
    ASSERT_TRUE (Fuzz::Harness::presetFolderIsInTemporaryHome());
    replayEveryInputIn ("preset", &Fuzz::Harness::loadPresetFile);
}

TEST (FuzzRegressions, MidiAndParameterScripts)
{
    ASSERT_TRUE (Fuzz::Harness::presetFolderIsInTemporaryHome());
    replayEveryInputIn ("midi", &Fuzz::Harness::playMidiAndParameters);
}
