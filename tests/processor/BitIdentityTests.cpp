/*
 * Each scenario runs the script on a fresh host, and the keys of every scenario are gathered into
 * one map. That map is then checked against the reference file, once for each filter path that
 * filterPaths yields. The file is only ever recorded from the narrow path. A wide-lane run
 * therefore passes only if it matches the narrow one bit for bit. A step's parameter change is
 * made before its block, and a learning step waits on the message thread before anything is
 * digested.
 */
#include "MidiTestSupport.h"
#include "ProcessorTestAccess.h"
#include "ProcessorTestHelpers.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace TestHelpers;
using namespace MidiTestSupport;

// A fixed script of blocks, parameter changes and MIDI runs through both mixes, every output
// mode and denoise on and off. Each block's output samples and meters, the spectrum ring and the
// state chunk are reduced to digests of their bits and compared with the digests recorded in
// BitIdentityReference.txt: any change of any bit shows. Setting HALVORA_RECORD_BIT_IDENTITY
// writes the file anew from the code as it stands.
namespace
{
constexpr double sampleRate = 48000.0;
// The script's blocks stray on both sides of this size: the 600-sample step goes past it, while
// the 0-, 1-, 37- and 100-sample steps fall short.
constexpr int preparedBlockSize = 256;

/** FNV-1a over the bits of what it is given. */
class Digest
{
public:
    // Each byte is XORed in and then multiplied. The uint64_t product wraps modulo 2^64, so no
    // input overflows, and the result depends on the order of the bytes.
    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }

    // Values are hashed by their object bits, not their numeric value, so 0.0f and -0.0f give
    // different digests, and so do NaNs with different bits.
    void add (float x) { add (&x, sizeof (x)); }
    void add (int x) { add (&x, sizeof (x)); }

    // The padding keeps every digest at a fixed width of 16 hex digits, so the space-joined lines
    // of the file line up.
    juce::String toString() const { return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', 16); }

private:
    uint64_t value = 0xcbf29ce484222325ull;
};

// The channel and sample counts go in first. A block's shape is therefore part of its digest, and
// the zero-sample step still yields a digest that reflects its dimensions.
juce::String digestOf (const juce::AudioBuffer<float>& buffer)
{
    Digest digest;
    digest.add (buffer.getNumChannels());
    digest.add (buffer.getNumSamples());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        digest.add (buffer.getReadPointer (c), sizeof (float) * static_cast<size_t> (buffer.getNumSamples()));

    return digest.toString();
}

// Reads one meter for each bus channel, in index order, through the given accessor.
juce::String digestOfLevels (const std::function<float (int)>& levelOf)
{
    Digest digest;

    for (int i = 0; i < numBusChannels; ++i)
        digest.add (levelOf (i));

    return digest.toString();
}

/** A sample in -1 to 1 from its coordinates alone, the same with every compiler and library. */
float noiseAt (int block, int channel, int sample)
{
    constexpr uint64_t golden = 0x9e3779b97f4a7c15u, mixA = 0xbf58476d1ce4e5b9u, mixB = 0x94d049bb133111ebu;
    // The three coordinates are spread apart by multiplying them with separate odd constants.
    // Unsigned arithmetic makes the products wrap rather than overflow.
    auto z = static_cast<uint64_t> (block) * golden + static_cast<uint64_t> (channel) * mixA + static_cast<uint64_t> (sample) * mixB;
    z = (z ^ (z >> 30)) * mixA;
    z = (z ^ (z >> 27)) * mixB;
    z ^= z >> 31;
    // The top 24 bits give 0 to 16777215. Dividing by 2^23 (8388608) maps that to 0 up to just
    // under 2, and subtracting 1 gives -1 up to just under 1; for example, 8388608 becomes 0.0.
    // Both the division and the subtraction are exact in double.
    return static_cast<float> (static_cast<double> (z >> 40) / static_cast<double> (1u << 23) - 1.0);
}

/** Loud to far below the noise gate, some channels falling silent for two blocks. */
juce::AudioBuffer<float> inputBlock (int block, int numSamples)
{
    // Steps of 10 dB written out, so that the input owes nothing to the library's pow.
    constexpr std::array<float, 8> amplitudes { 1.0f, 0.316227766f, 0.1f, 0.0316227766f, 0.01f, 0.00316227766f, 0.001f, 0.000316227766f };
    juce::AudioBuffer<float> buffer (numBusChannels, numSamples);

    for (int c = 0; c < numBusChannels; ++c)
    {
        // In blocks 5 and 6, channels 0, 3, 6 and so on up to 63 are zeroed.
        const auto silent = (block == 5 || block == 6) && c % 3 == 0;
        // The amplitude cycles every eight channels, so channel 9 takes 0.316227766 and channel 15
        // takes 0.000316227766.
        const auto amplitude = silent ? 0.0f : amplitudes[static_cast<size_t> (c % 8)];

        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, amplitude * noiseAt (block, c, n));
    }

    return buffer;
}

// controlMode is 0 for the manual scenarios and 1 for the virtual ones, and outputMode takes the
// Host mode constants.
struct Scenario
{
    const char* name;
    float controlMode;
    float outputMode;
    bool denoise;
};

constexpr int any = MidiMapping::anyChannel;

/** Bindings from a restored state, each of which the script's MIDI drives. */
const std::vector<Binding> storedBindings {
    { "outVol", MidiMapping::ccContinuous, 7, any },
    { "muted5", MidiMapping::noteToggle, 60, 1 },
    { "position2", MidiMapping::ccContinuous, 21, any },
    { "blendMode", MidiMapping::ccSwitch, 22, any },
};

// Bindings are restored first. After that, every per-channel, per-string and global parameter is
// set to a value that varies with its index, so a change to any one of them shows.
void configure (Host& host, const Scenario& scenario)
{
    restoreWithBindings (host.processor, storedBindings);

    for (int i = 0; i < numBusChannels; ++i)
    {
        const auto index = static_cast<float> (i);
        const auto id = [i] (const char* prefix) { return juce::String (prefix) + juce::String (i); };
        host.set (id ("muted"), i % 7 == 3 ? 1.0f : 0.0f);
        host.set (id ("volume"), 0.25f + 0.011f * index);
        // The pan runs from -1 at channel 0 to 1 at channel 63 (63 / 31.5 = 2).
        host.set (id ("pan"), -1.0f + index / 31.5f);
        // Channel 63 gets a delay of 100, every fifth channel gets 0, and the rest get 1.3 times
        // their index, so channel 7 gets 9.1.
        host.set (id ("delay"), i == 63 ? 100.0f : (i % 5 == 0 ? 0.0f : 1.3f * index));
        host.set (id ("inv"), i % 4 == 1 ? 1.0f : 0.0f);
    }

    const float positions[] = { 0.0f, 0.125f, 0.5f, 0.5625f, 1.0f, 0.3f, 0.77f, 0.05f };

    for (int s = 0; s < 8; ++s)
    {
        const auto index = static_cast<float> (s);
        host.set ("position" + juce::String (s), positions[s]);
        host.set ("vpVolume" + juce::String (s), 0.4f + 0.07f * index);
        host.set ("vpPan" + juce::String (s), -0.9f + 0.25f * index);
    }

    host.set ("controlMode", scenario.controlMode);
    host.set ("outputMode", scenario.outputMode);
    host.set ("denoise", scenario.denoise ? 1.0f : 0.0f);
    host.set ("volumeComp", 1.0f);
    host.set ("blendMode", 0.0f);
    host.set ("hpFreq", 80.0f);
    host.set ("lpFreq", 9000.0f);
    host.set ("qValue", 1.3f);
    host.set ("outVol", -3.0f);

    // The editor flag and the spectrum switch are both set here, because the test later requires
    // pullSpectrumData to succeed after the script.
    host.processor.isEditorOpen = true;
    host.processor.setSpectrumEnabled (true);
}

struct Step
{
    int numSamples;
    std::function<void (Host&)> change;
    std::vector<juce::MidiMessage> events;
    std::vector<std::pair<int, float>> oddSamples = {}; // bus channel and value at sample 5, or the last
    bool learns = false; // the block teaches a binding, which reaches the state on the message thread
};

// CC 7, note 60 on channel 1, CC 21 and CC 22 drive the four stored bindings. The second note 60,
// in the 37-sample block, toggles muted5 again. CC 30 reaches the processor before and after the
// learning step.
const Step script[] = {
    { 256, [] (Host&) {}, {} },
    { 256, [] (Host&) {}, { controller (7, 100), noteOn (60), controller (21, 90) } },
    { 100,
      [] (Host& host) {
          host.set ("delay3", 40.0f);
          host.set ("pan10", 0.7f);
          host.set ("muted3", 0.0f);
          host.set ("lpFreq", 6000.0f);
          host.set ("qValue", 0.9f);
          // The learn starts in the same change as the block that carries CC 30. That block has
          // learns set, so the loop waits for its binding to reach the mapping tree.
          host.processor.beginMidiLearn ("pan9");
      },
      { controller (30, 10) },
      {},
      true },
    { 600, [] (Host& host) { host.setGrid (5, 3); }, { controller (22, 127) }, { { 10, std::numeric_limits<float>::quiet_NaN() } } },
    { 1, [] (Host& host) { host.setGrid (9, 8); host.set ("volumeComp", 0.0f); }, { controller (30, 120) } },
    { 256, [] (Host& host) { host.set ("outMute", 1.0f); }, {} },
    { 256,
      [] (Host& host) {
          host.set ("outMute", 0.0f);
          host.setGrid (8, 8);
          host.set ("hpFreq", 150.0f);
      },
      {},
      { { 33, std::numeric_limits<float>::infinity() } } },
    { 0, [] (Host&) {}, {} },
    { 37, [] (Host& host) { host.set ("delay63", 0.0f); }, { noteOn (60) } },
    { 256, [] (Host&) {}, {} },
};

using Digests = std::map<juce::String, juce::String>;

/** Runs the script once and returns every digest under its key ("scenario block N" and so on). */
Digests runScript (const Scenario& scenario, bool wideLanes)
{
    Digests digests;
    Host host (sampleRate, preparedBlockSize);
    // The filter path is chosen before configure, so every parameter and block of the run goes
    // through the same lanes.
    ProcessorTestAccess::useWideLanes (host.processor, wideLanes);
    configure (host, scenario);

    for (size_t b = 0; b < std::size (script); ++b)
    {
        const auto& step = script[b];
        step.change (host);
        // The tree is counted before the block. The learn is seen as growth past this count, not
        // as a fixed total.
        const auto childrenBefore = host.processor.getMidiMappingTree().getNumChildren();

        auto buffer = inputBlock (static_cast<int> (b), step.numSamples);

        // The odd value goes at sample 5, or at the last sample when the block is shorter. Steps
        // with odd samples have 600 and 256 samples, so they use sample 5.
        for (const auto& [channel, value] : step.oddSamples)
            buffer.setSample (channel, std::min (5, step.numSamples - 1), value);

        auto midi = makeMidiBuffer (step.events);
        host.processor.processBlock (buffer, midi);

        if (step.learns)
        {
            // Waits for the binding to land, so the state digest taken after the last block
            // includes the learned binding.
            EXPECT_TRUE (pumpMessagesUntil ([&] { return host.processor.getMidiMappingTree().getNumChildren() > childrenBefore; }));
        }

        const auto key = juce::String (scenario.name) + " block " + juce::String (static_cast<int> (b));
        // Each key maps to three digests joined by spaces: the output samples, then the input
        // meters, then the output meters.
        digests[key] = digestOf (buffer) + " " + digestOfLevels ([&] (int i) { return host.processor.getInputLevel (i); }) + " "
                       + digestOfLevels ([&] (int i) { return host.processor.getOutputLevel (i); });
    }

    juce::AudioBuffer<float> spectrum;
    double rate = 0.0;
    // The spectrum ring is read once, after all the blocks, so its digest covers whatever the
    // whole script left in it.
    EXPECT_TRUE (host.processor.pullSpectrumData (spectrum, rate));
    digests[juce::String (scenario.name) + " spectrum"] = digestOf (spectrum);

    // The state chunk is taken last, after the restored bindings, the CC-driven values and the
    // learned binding are all in place.
    const auto chunk = stateChunkOf (host.processor);
    Digest chunkDigest;
    chunkDigest.add (chunk.getData(), chunk.getSize());
    digests[juce::String (scenario.name) + " state"] = chunkDigest.toString();

    return digests;
}

// The twelve scenarios cover both control modes, each of the three output modes, and denoise on
// and off.
const Scenario scenarios[] = {
    { "manual-stereo-denoise", 0.0f, Host::stereo, true },
    { "manual-stereo", 0.0f, Host::stereo, false },
    { "manual-strings-denoise", 0.0f, Host::oneChannelPerString, true },
    { "manual-strings", 0.0f, Host::oneChannelPerString, false },
    { "manual-input-denoise", 0.0f, Host::likeInput, true },
    { "manual-input", 0.0f, Host::likeInput, false },
    { "virtual-stereo-denoise", 1.0f, Host::stereo, true },
    { "virtual-stereo", 1.0f, Host::stereo, false },
    { "virtual-strings-denoise", 1.0f, Host::oneChannelPerString, true },
    { "virtual-strings", 1.0f, Host::oneChannelPerString, false },
    { "virtual-input-denoise", 1.0f, Host::likeInput, true },
    { "virtual-input", 1.0f, Host::likeInput, false },
};

Digests runAllScenarios (bool wideLanes)
{
    Digests all;

    // Keys begin with the scenario name, so no two runs share a key and merge loses nothing.
    for (const auto& scenario : scenarios)
        all.merge (runScript (scenario, wideLanes));

    return all;
}

const juce::File referenceFile { HALVORA_BIT_IDENTITY_REFERENCE };
const juce::String fileHeader { "# key: digests (outputs, input meters, output meters; or the one named)" };

void writeReference (const Digests& digests)
{
    // std::map iterates in key order, so recording twice from the same code writes the same file.
    juce::StringArray lines { fileHeader };

    for (const auto& [key, value] : digests)
        lines.add (key + ": " + value);

    ASSERT_TRUE (referenceFile.replaceWithText (lines.joinIntoString ("\n") + "\n"));
}

Digests readReference()
{
    Digests digests;
    juce::StringArray lines;
    lines.addLines (referenceFile.loadFileAsString());

    // Each line splits at its first ": " into key and digests. Blank lines and lines starting with
    // # are skipped, and a missing file leaves the map empty.
    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            digests[line.upToFirstOccurrenceOf (": ", false, false)] = line.fromFirstOccurrenceOf (": ", false, false);

    return digests;
}
} // namespace

TEST (BitIdentity, FixedScriptGivesTheRecordedOutputsMetersSpectrumAndState)
{
    // Recording happens before the file is read, in the same run. The comparison below therefore
    // checks that the freshly written file reads back, and that the wide path matches the narrow
    // one.
    if (std::getenv ("HALVORA_RECORD_BIT_IDENTITY") != nullptr)
        writeReference (runAllScenarios (false));

    const auto expected = readReference();
    ASSERT_FALSE (expected.empty()) << referenceFile.getFullPathName();

    for (const auto wide : filterPaths())
    {
        SCOPED_TRACE (filterPathName (wide));
        const auto actual = runAllScenarios (wide);
        // The size check catches keys the code produces that the file lacks. The lookup below
        // catches the reverse.
        EXPECT_EQ (actual.size(), expected.size());

        for (const auto& [key, value] : expected)
        {
            const auto found = actual.find (key);
            ASSERT_NE (found, actual.end()) << key;
            EXPECT_EQ (found->second, value) << key;
        }
    }
}
