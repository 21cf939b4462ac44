#include "MidiTestSupport.h"
#include "ProcessorTestAccess.h"
#include "ProcessorTestHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace TestHelpers;
using namespace MidiTestSupport;

// A fixed script of blocks, parameter changes and MIDI runs through both mixes, every output
// mode and denoise on and off, and is compared with what FixedScriptReference.txt recorded.
// Each block's outputs are reduced per channel to their RMS and two projections onto fixed
// weights of +1 and -1, which move with a shift or a change of shape that leaves the RMS as it
// was; the meters are kept as they read. These pass through the C library (the filters'
// coefficients through tanf, the meters through log10f), whose last bit may round
// either way, so they are compared within tolerances. The spectrum ring and the state chunk
// pass through none: the digests of their bits must match. Setting HALVORA_RECORD_FIXED_SCRIPT
// writes the file anew from the code as it stands.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int preparedBlockSize = 256;

// Between C libraries that round tanf and log10f apart in the last bit (glibc 2.36 and 2.41),
// outputs moved by up to 1e-5 of a channel's scale and meters by 8e-6 dB. One last bit of a
// high-pass's tanf moves them further, since the float coefficients of a biquad at 80 Hz are
// that sensitive: by up to 5.5e-4 and, for the output meters, 3.3e-4 dB. The tolerances leave
// a margin of three over that; a cutoff 0.1 % off still moves outputs by up to 5e-3 (high-pass)
// and 2e-2 (low-pass).
constexpr double outputTolerance = 2e-3;
constexpr double meterToleranceDb = 1e-3;

// The least scale a channel is compared on: silence stays silence, while the quietest channel
// the script makes (near -146 dBFS) is still compared on its own RMS.
constexpr double silentRms = 1e-9;

/** FNV-1a over the bits of what it is given. */
class Digest
{
public:
    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 0x100000001b3ull;
    }

    void add (int x) { add (&x, sizeof (x)); }

    juce::String toString() const { return juce::String::toHexString (static_cast<juce::int64> (value)).paddedLeft ('0', 16); }

private:
    uint64_t value = 0xcbf29ce484222325ull;
};

juce::String digestOf (const juce::AudioBuffer<float>& buffer)
{
    Digest digest;
    digest.add (buffer.getNumChannels());
    digest.add (buffer.getNumSamples());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        digest.add (buffer.getReadPointer (c), sizeof (float) * static_cast<size_t> (buffer.getNumSamples()));

    return digest.toString();
}

/** Well-mixed bits from a block, channel and sample; each stream of them is apart from the
    others, so that weights are unrelated to the input. */
uint64_t hashOf (int block, int channel, int sample, int stream = 0)
{
    constexpr uint64_t golden = 0x9e3779b97f4a7c15u, mixA = 0xbf58476d1ce4e5b9u, mixB = 0x94d049bb133111ebu, mixC = 0xd6e8feb86659fd93u;
    auto z = static_cast<uint64_t> (block) * golden + static_cast<uint64_t> (channel) * mixA + static_cast<uint64_t> (sample) * mixB
             + static_cast<uint64_t> (stream) * mixC;
    z = (z ^ (z >> 30)) * mixA;
    z = (z ^ (z >> 27)) * mixB;
    return z ^ (z >> 31);
}

/** A sample in -1 to 1 from its coordinates alone, the same with every compiler and library. */
float noiseAt (int block, int channel, int sample)
{
    return static_cast<float> (static_cast<double> (hashOf (block, channel, sample) >> 40) / static_cast<double> (1u << 23) - 1.0);
}

/** Loud to far below the noise gate, some channels falling silent for two blocks. */
juce::AudioBuffer<float> inputBlock (int block, int numSamples)
{
    // Steps of 10 dB written out, so that the input owes nothing to the library's pow.
    constexpr std::array<float, 8> amplitudes { 1.0f, 0.316227766f, 0.1f, 0.0316227766f, 0.01f, 0.00316227766f, 0.001f, 0.000316227766f };
    juce::AudioBuffer<float> buffer (numBusChannels, numSamples);

    for (int c = 0; c < numBusChannels; ++c)
    {
        const auto silent = (block == 5 || block == 6) && c % 3 == 0;
        const auto amplitude = silent ? 0.0f : amplitudes[static_cast<size_t> (c % 8)];

        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, amplitude * noiseAt (block, c, n));
    }

    return buffer;
}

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

void configure (Host& host, const Scenario& scenario)
{
    restoreWithBindings (host.processor, storedBindings);

    for (int i = 0; i < numBusChannels; ++i)
    {
        const auto index = static_cast<float> (i);
        const auto id = [i] (const char* prefix) { return juce::String (prefix) + juce::String (i); };
        host.set (id ("muted"), i % 7 == 3 ? 1.0f : 0.0f);
        host.set (id ("volume"), 0.25f + 0.011f * index);
        host.set (id ("pan"), -1.0f + index / 31.5f);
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

/** What the script leaves under one key: numbers compared within a tolerance, or a digest of
    bits compared exactly. */
struct Entry
{
    std::vector<double> values;
    juce::String digest;
};

using Record = std::map<juce::String, Entry>;

const juce::String outputsSuffix { " outputs" }, metersSuffix { " meters" };

// Projections beside the RMS, each onto weights of its own.
constexpr int numProjections = 2;
constexpr int valuesPerChannel = 1 + numProjections;

double weightAt (int block, int channel, int sample, int projection)
{
    return (hashOf (block, channel, sample, 1 + projection) >> 63) != 0 ? 1.0 : -1.0;
}

/** The channel and sample counts, then per channel its RMS and its projections. */
std::vector<double> outputValuesOf (const juce::AudioBuffer<float>& buffer, int block)
{
    const auto numSamples = buffer.getNumSamples();
    std::vector<double> values { static_cast<double> (buffer.getNumChannels()), static_cast<double> (numSamples) };

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        double sumOfSquares = 0.0;
        std::array<double, numProjections> projections {};

        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = static_cast<double> (samples[n]);
            sumOfSquares += x * x;

            for (int p = 0; p < numProjections; ++p)
                projections[static_cast<size_t> (p)] += weightAt (block, c, n, p) * x;
        }

        values.push_back (numSamples > 0 ? std::sqrt (sumOfSquares / numSamples) : 0.0);
        values.insert (values.end(), projections.begin(), projections.end());
    }

    return values;
}

std::vector<double> meterValuesOf (const std::function<float (int)>& levelOf)
{
    std::vector<double> values;

    for (int i = 0; i < numBusChannels; ++i)
        values.push_back (static_cast<double> (levelOf (i)));

    return values;
}

/** Runs the script once and returns what it left under each key ("scenario block N outputs"
    and so on). */
Record runScript (const Scenario& scenario, bool wideLanes)
{
    Record record;
    Host host (sampleRate, preparedBlockSize);
    ProcessorTestAccess::useWideLanes (host.processor, wideLanes);
    configure (host, scenario);

    for (size_t b = 0; b < std::size (script); ++b)
    {
        const auto& step = script[b];
        const auto block = static_cast<int> (b);
        step.change (host);
        const auto childrenBefore = host.processor.getMidiMappingTree().getNumChildren();

        auto buffer = inputBlock (block, step.numSamples);

        for (const auto& [channel, value] : step.oddSamples)
            buffer.setSample (channel, std::min (5, step.numSamples - 1), value);

        auto midi = makeMidiBuffer (step.events);
        host.processor.processBlock (buffer, midi);

        if (step.learns)
        {
            EXPECT_TRUE (pumpMessagesUntil ([&] { return host.processor.getMidiMappingTree().getNumChildren() > childrenBefore; }));
        }

        const auto key = juce::String (scenario.name) + " block " + juce::String (block);
        record[key + outputsSuffix].values = outputValuesOf (buffer, block);
        record[key + " input" + metersSuffix].values = meterValuesOf ([&] (int i) { return host.processor.getInputLevel (i); });
        record[key + " output" + metersSuffix].values = meterValuesOf ([&] (int i) { return host.processor.getOutputLevel (i); });
    }

    juce::AudioBuffer<float> spectrum;
    double rate = 0.0;
    EXPECT_TRUE (host.processor.pullSpectrumData (spectrum, rate));
    record[juce::String (scenario.name) + " spectrum"].digest = digestOf (spectrum);

    const auto chunk = stateChunkOf (host.processor);
    Digest chunkDigest;
    chunkDigest.add (chunk.getData(), chunk.getSize());
    record[juce::String (scenario.name) + " state"].digest = chunkDigest.toString();

    return record;
}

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

Record runAllScenarios (bool wideLanes)
{
    Record all;

    for (const auto& scenario : scenarios)
        all.merge (runScript (scenario, wideLanes));

    return all;
}

const juce::File referenceFile { HALVORA_FIXED_SCRIPT_REFERENCE };

const juce::StringArray fileHeader {
    "# <scenario> block <n> outputs: channels, samples, then per channel its RMS and its projections onto two sets of weights",
    "# <scenario> block <n> input meters, output meters: the 64 levels in dB",
    "# <scenario> spectrum, state: a digest of the bits",
};

// Six digits, and meters to 0.0001 dB, keep the written values' rounding far inside the
// tolerances.
juce::String textOf (double value, const char* format = "%.6g")
{
    char text[32];
    std::snprintf (text, sizeof (text), format, value);
    return text;
}

juce::String meterTextOf (double decibels)
{
    if (! std::isfinite (decibels))
        return textOf (decibels);

    // Trailing zeros go: the floor reads "-100".
    return textOf (decibels, "%.4f").trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

void writeReference (const Record& record)
{
    auto lines = fileHeader;

    for (const auto& [key, entry] : record)
    {
        juce::StringArray words;

        for (const auto value : entry.values)
            words.add (key.endsWith (metersSuffix) ? meterTextOf (value) : textOf (value));

        lines.add (key + ": " + (entry.values.empty() ? entry.digest : words.joinIntoString (" ")));
    }

    ASSERT_TRUE (referenceFile.replaceWithText (lines.joinIntoString ("\n") + "\n"));
}

bool holdsValues (const juce::String& key)
{
    return key.endsWith (outputsSuffix) || key.endsWith (metersSuffix);
}

Record readReference()
{
    Record record;
    juce::StringArray lines;
    lines.addLines (referenceFile.loadFileAsString());

    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith ("#"))
            continue;

        const auto key = line.upToFirstOccurrenceOf (": ", false, false);
        const auto text = line.fromFirstOccurrenceOf (": ", false, false);
        auto& entry = record[key];

        if (! holdsValues (key))
        {
            entry.digest = text;
            continue;
        }

        // strtod, unlike juce's parsing, reads "nan" and "inf" back.
        for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
            entry.values.push_back (std::strtod (word.toRawUTF8(), nullptr));
    }

    return record;
}

/** The values beyond their tolerance in one key, and the furthest of them. */
struct Deviations
{
    /** Counts a value off by share times its allowance, if that is more than one. */
    template <typename Describe>
    void note (double share, Describe&& describe)
    {
        if (! (share > 1.0))
            return;

        ++count;

        if (share > furthestShare)
        {
            furthestShare = share;
            furthest = describe();
        }
    }

    int count = 0;
    double furthestShare = 0.0;
    juce::String furthest;
};

/** How far a value is from the recorded one, in allowances; a NaN or an infinity is as far as
    can be unless it was recorded. */
double shareOfAllowance (double actual, double expected, double allowance)
{
    if (! std::isfinite (actual) || ! std::isfinite (expected))
        return (std::isnan (actual) && std::isnan (expected)) || juce::exactlyEqual (actual, expected) ? 0.0 : HUGE_VAL;

    return std::abs (actual - expected) / allowance;
}

juce::String deviationText (double actual, double expected, double offBy, const char* unit, double tolerance)
{
    return textOf (actual) + " (recorded " + textOf (expected) + "), off by " + textOf (offBy, "%.2g") + unit + ", tolerance "
           + textOf (tolerance, "%.2g");
}

Deviations outputDeviations (const std::vector<double>& actual, const std::vector<double>& expected)
{
    Deviations deviations;
    const auto numSamples = expected[1];

    for (size_t i = 2; i < expected.size(); i += valuesPerChannel)
    {
        // A projection adds numSamples samples of about the channel's RMS with random signs.
        const auto rmsScale = std::max (expected[i], silentRms);

        for (size_t k = 0; k < valuesPerChannel; ++k)
        {
            const auto scale = k == 0 ? rmsScale : rmsScale * std::sqrt (numSamples);
            const auto a = actual[i + k], e = expected[i + k];

            deviations.note (shareOfAllowance (a, e, outputTolerance * scale), [&] {
                return "channel " + juce::String ((i - 2) / valuesPerChannel) + (k == 0 ? " RMS " : " projection " + juce::String (k) + " ")
                       + deviationText (a, e, std::abs (a - e) / scale, " of its scale", outputTolerance);
            });
        }
    }

    return deviations;
}

Deviations meterDeviations (const std::vector<double>& actual, const std::vector<double>& expected)
{
    Deviations deviations;

    for (size_t i = 0; i < expected.size(); ++i)
        deviations.note (shareOfAllowance (actual[i], expected[i], meterToleranceDb), [&] {
            return "meter " + juce::String (i) + " " + deviationText (actual[i], expected[i], std::abs (actual[i] - expected[i]), " dB", meterToleranceDb);
        });

    return deviations;
}

/** Compares the numbers of one key within their tolerance; their number, and the channel and
    sample counts of outputs, exactly. */
void expectClose (const juce::String& key, const Entry& actual, const Entry& expected)
{
    const auto isOutputs = key.endsWith (outputsSuffix);
    const auto numCounts = isOutputs ? size_t { 2 } : size_t { 0 };

    if (actual.values.size() != expected.values.size() || expected.values.size() < numCounts
        || ! std::equal (actual.values.begin(), actual.values.begin() + static_cast<std::ptrdiff_t> (numCounts), expected.values.begin()))
    {
        ADD_FAILURE() << key << ": the shape differs from the recorded one (" << actual.values.size() << " values where "
                      << expected.values.size() << " were recorded, or other channel or sample counts)";
        return;
    }

    const auto deviations = isOutputs ? outputDeviations (actual.values, expected.values) : meterDeviations (actual.values, expected.values);

    if (deviations.count > 0)
        ADD_FAILURE() << key << ": " << deviations.count << " of " << expected.values.size() - numCounts
                      << " values beyond the tolerance; the furthest, " << deviations.furthest;
}
} // namespace

TEST (FixedScript, GivesTheRecordedOutputsMetersSpectrumAndState)
{
    if (std::getenv ("HALVORA_RECORD_FIXED_SCRIPT") != nullptr)
        writeReference (runAllScenarios (false));

    const auto expected = readReference();
    ASSERT_FALSE (expected.empty()) << referenceFile.getFullPathName();

    for (const auto wide : filterPaths())
    {
        SCOPED_TRACE (filterPathName (wide));
        const auto actual = runAllScenarios (wide);
        EXPECT_EQ (actual.size(), expected.size());

        for (const auto& [key, entry] : expected)
        {
            const auto found = actual.find (key);
            ASSERT_NE (found, actual.end()) << key;

            if (holdsValues (key))
                expectClose (key, found->second, entry);
            else
                EXPECT_EQ (found->second.digest, entry.digest) << key;
        }
    }
}
