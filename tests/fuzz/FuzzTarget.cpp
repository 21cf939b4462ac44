// One libFuzzer target per harness entry point; CMake names the entry point.
#include "FuzzHarness.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer's driver calls it; no header of libFuzzer's declares it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: at exit, JUCE's own statics may already be gone.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* harness = new Fuzz::Harness();
    juce::ignoreUnused (juceInitialiser);

    const auto fault = (harness->*HALVORA_FUZZ_ENTRY_POINT) (data, size);

    if (fault.isNotEmpty())
    {
        std::fprintf (stderr, "Fault after this input: %s\n", fault.toRawUTF8());
        std::abort();
    }

    return 0;
}
