#include "ProcessorTestHelpers.h"

#include <initializer_list>

using namespace TestHelpers;

namespace
{
using Bank = ProcessorTestAccess::Bank;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

std::vector<float> coefficientsOf (const juce::dsp::IIR::Filter<float>& filter)
{
    const auto& values = filter.coefficients->coefficients;
    return { values.begin(), values.end() };
}

std::vector<float> normalised (const std::array<float, 6>& values)
{
    const auto a0Inverse = 1.0f / values[3];
    return { values[0] * a0Inverse, values[1] * a0Inverse, values[2] * a0Inverse, values[4] * a0Inverse, values[5] * a0Inverse };
}

::testing::AssertionResult everyFilterCarries (const Bank& bank, const std::vector<float>& expected)
{
    for (size_t j = 0; j < bank.size(); ++j)
        if (coefficientsOf (bank[j]) != expected)
            return ::testing::AssertionFailure() << "filter " << j << " differs";

    return ::testing::AssertionSuccess();
}

float rawValue (const Host& host, const char* id)
{
    return host.processor.apvts.getRawParameterValue (id)->load();
}

std::vector<float> expectedHighPass (const Host& host, double rate)
{
    return normalised (ArrayCoefficients::makeHighPass (rate, rawValue (host, "hpFreq")));
}

std::vector<float> expectedLowPass (const Host& host, double rate)
{
    return normalised (ArrayCoefficients::makeLowPass (rate, rawValue (host, "lpFreq"), rawValue (host, "qValue")));
}

/** With the transparent mix output o carries internal channel o, which reads this bus channel. */
int outputOfBusChannel (int busChannel, int strings, int rows)
{
    return (busChannel % rows) * strings + busChannel / rows;
}

/** Runs blocks of noise of the given sizes through the processor and checks every active bus
    channel against its one-channel reference filters. */
void expectLanesMatchReference (Host& host, int strings, int rows, std::initializer_list<int> blockSizes, unsigned int seed)
{
    const auto active = strings * rows;
    auto references = referenceFiltersFor (host.processor, active);
    auto b = 0u;

    for (const auto blockSize : blockSizes)
    {
        auto buffer = noiseBuffer (blockSize, 0.5f, seed + b);
        auto expected = buffer;
        host.process (buffer);

        for (int j = 0; j < active; ++j)
        {
            references[static_cast<size_t> (j)].process (expected.getWritePointer (j), blockSize);
            const auto o = outputOfBusChannel (j, strings, rows);
            EXPECT_TRUE (samplesMatch (buffer.getReadPointer (o), expected.getReadPointer (j), blockSize, 1.0e-5f))
                << strings << "x" << rows << " bus channel " << j << " block " << b << " of " << blockSize << " samples";
        }

        ++b;
    }
}

/** The magnitude of the bilinear-transformed second-order sections at frequency f: the analog
    response at the pre-warped frequency. */
double analyticMagnitude (double f, double rate, double hp, double lp, double q)
{
    const auto warped = [rate] (double frequency) { return std::tan (juce::MathConstants<double>::pi * frequency / rate); };
    const auto section = [] (double omega, double quality) { return std::hypot (1.0 - omega * omega, omega / quality); };

    const auto omegaHigh = warped (f) / warped (hp);
    const auto omegaLow = warped (f) / warped (lp);
    const auto highPass = omegaHigh * omegaHigh / section (omegaHigh, juce::MathConstants<double>::sqrt2 / 2.0);
    const auto lowPass = 1.0 / section (omegaLow, q);
    return highPass * lowPass;
}
} // namespace

TEST (FilterBank, PreparationFillsBothBanksWithTheCurrentCoefficients)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        Host host (rate, 256);
        const auto& highPass = ProcessorTestAccess::highPassFilters (host.processor);
        const auto& lowPass = ProcessorTestAccess::lowPassFilters (host.processor);

        EXPECT_EQ (highPass.size(), 64u) << rate;
        EXPECT_EQ (lowPass.size(), 64u) << rate;
        EXPECT_FLOAT_EQ (rawValue (host, "qValue"), 0.71f);
        EXPECT_TRUE (everyFilterCarries (highPass, expectedHighPass (host, rate))) << rate;
        EXPECT_TRUE (everyFilterCarries (lowPass, expectedLowPass (host, rate))) << rate;
    }
}

TEST (FilterBank, SecondPreparationRecomputesForTheNewRate)
{
    Host host (48000.0, 256);
    const auto at48k = coefficientsOf (ProcessorTestAccess::lowPassFilters (host.processor)[0]);

    host.prepare (96000.0, 256);

    EXPECT_NE (coefficientsOf (ProcessorTestAccess::lowPassFilters (host.processor)[0]), at48k);
    EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::highPassFilters (host.processor), expectedHighPass (host, 96000.0)));
    EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::lowPassFilters (host.processor), expectedLowPass (host, 96000.0)));
}

TEST (FilterBank, GridChangesResizeTheBanksAtTheNextBlockAndRestartEveryFilter)
{
    Host host (48000.0, 256);
    host.setTransparentMix();
    host.set ("hpFreq", 300.0f);
    host.set ("lpFreq", 5000.0f);
    auto buffer = noiseBuffer (256, 0.5f, 1);
    host.process (buffer);

    struct Step { int strings; int rows; size_t bankSize; };
    const Step steps[] = { { 4, 4, 16 }, { 8, 8, 64 } };

    for (const auto& step : steps)
    {
        host.setGrid (step.strings, step.rows);
        EXPECT_NE (ProcessorTestAccess::highPassFilters (host.processor).size(), step.bankSize) << "before the block";

        // Every filter, kept or new, must start from a cleared state with the current
        // coefficients, exactly like a fresh one-channel filter.
        buffer = noiseBuffer (256, 0.5f, 2);
        auto expected = buffer;
        host.process (buffer);

        const auto& highPass = ProcessorTestAccess::highPassFilters (host.processor);
        ASSERT_EQ (highPass.size(), step.bankSize);
        EXPECT_EQ (ProcessorTestAccess::lowPassFilters (host.processor).size(), step.bankSize);
        EXPECT_TRUE (everyFilterCarries (highPass, expectedHighPass (host, 48000.0)));
        EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::lowPassFilters (host.processor), expectedLowPass (host, 48000.0)));

        for (int j = 0; j < static_cast<int> (step.bankSize); ++j)
        {
            ReferenceFilters fresh (host.processor, j);
            fresh.process (expected.getWritePointer (j), 256);
            const auto o = outputOfBusChannel (j, step.strings, step.rows);
            EXPECT_TRUE (samplesMatch (buffer.getReadPointer (o), expected.getReadPointer (j), 256, 1.0e-5f))
                << step.strings << "x" << step.rows << " bus channel " << j;
        }
    }
}

TEST (FilterBank, QualityChangeRecomputesOnlyTheLowPassBank)
{
    Host host (48000.0, 256);
    auto buffer = noiseBuffer (256, 0.1f, 3);
    host.process (buffer);
    const auto highPassBefore = coefficientsOf (ProcessorTestAccess::highPassFilters (host.processor)[5]);
    const auto* highPassObject = ProcessorTestAccess::highPassFilters (host.processor)[5].coefficients.get();

    host.set ("qValue", 4.0f);
    host.process (buffer);

    EXPECT_EQ (coefficientsOf (ProcessorTestAccess::highPassFilters (host.processor)[5]), highPassBefore);
    EXPECT_EQ (ProcessorTestAccess::highPassFilters (host.processor)[5].coefficients.get(), highPassObject);
    EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::lowPassFilters (host.processor), expectedLowPass (host, 48000.0)));
    EXPECT_NE (expectedLowPass (host, 48000.0), normalised (ArrayCoefficients::makeLowPass (48000.0, 20000.0f, 0.71f)));
}

TEST (FilterBank, SinesComeThroughWithTheAnalyticResponse)
{
    constexpr double rate = 48000.0;
    constexpr float hp = 200.0f, lp = 2000.0f, q = 2.0f;
    constexpr int blockSize = 480, numBlocks = 30, measured = 4800; // whole periods of every probe

    for (const auto frequency : { 50.0, 200.0, 1000.0, 2000.0, 5000.0 })
    {
        Host host (rate, blockSize);
        host.setTransparentMix();
        host.setGrid (1, 1);
        host.set ("hpFreq", hp);
        host.set ("lpFreq", lp);
        host.set ("qValue", q);

        double sumOfSquares = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            auto buffer = makeBuffer (blockSize, [&] (int, int n) {
                return static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (b * blockSize + n) / rate));
            });
            host.process (buffer);

            if ((numBlocks - b) * blockSize <= measured)
                for (int n = 0; n < blockSize; ++n)
                    sumOfSquares += juce::square (static_cast<double> (buffer.getSample (0, n)));
        }

        const auto amplitude = std::sqrt (2.0 * sumOfSquares / measured);
        const auto expected = analyticMagnitude (frequency, rate, hp, lp, q);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (amplitude, -200.0), juce::Decibels::gainToDecibels (expected, -200.0), 0.05)
            << frequency << " Hz";
    }
}

TEST (FilterBank, LanesMatchTheOneChannelFiltersForEveryGroupSize)
{
    struct Case { int strings; int rows; };
    const Case cases[] = { { 8, 8 }, { 3, 2 }, { 1, 1 }, { 5, 3 }, { 9, 1 }, { 7, 2 }, { 9, 7 } };

    for (const auto wide : filterPaths())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (filterPathName (wide));
            Host host (48000.0, 300);
            ProcessorTestAccess::useWideLanes (host.processor, wide);
            host.setTransparentMix();
            host.setGrid (c.strings, c.rows);
            host.set ("hpFreq", 150.0f);
            host.set ("lpFreq", 3000.0f);
            host.set ("qValue", 3.0f);

            // A first silent block brings the banks to the grid.
            auto silence = makeBuffer (300, [] (int, int) { return 0.0f; });
            host.process (silence);

            // Whole vectors of samples, a few left over, and more than the prepared size.
            expectLanesMatchReference (host, c.strings, c.rows, { 300, 300, 297, 301, 7, 300 }, 10);
        }
    }
}

TEST (FilterBank, CutoffIsLimitedJustBelowHalfTheRate)
{
    struct Case { float requested; double rate; bool limited; };
    const Case cases[] = {
        { 20000.0f, 48000.0, false },
        { 20000.0f, 44100.0, false },
        { 20000.0f, 32000.0, true },
        { 20000.0f, 22050.0, true },
        { 5000.0f, 8000.0, true },
        { 100.0f, 8000.0, false },
    };

    for (const auto& c : cases)
    {
        const auto cutoff = HalvoraAudioProcessor::limitCutoff (c.requested, c.rate);
        EXPECT_LT (cutoff, static_cast<float> (c.rate / 2.0)) << c.requested << " at " << c.rate;
        EXPECT_EQ (juce::exactlyEqual (cutoff, c.requested), ! c.limited) << c.requested << " at " << c.rate;

        if (c.limited)
        {
            EXPECT_GT (cutoff, static_cast<float> (0.45 * c.rate)) << c.requested << " at " << c.rate;
        }
    }
}

TEST (FilterBank, HighCutoffsBelow40kHzStayStable)
{
    Host host (32000.0, 256);
    host.setTransparentMix();
    host.set ("hpFreq", 20000.0f);

    for (int b = 0; b < 20; ++b)
    {
        auto buffer = noiseBuffer (256, 1.0f, static_cast<unsigned int> (b));
        host.process (buffer);

        for (int c = 0; c < numBusChannels; ++c)
            ASSERT_LT (peakOf (buffer.getReadPointer (c), 256), 10.0f) << "block " << b;
    }

    const auto expected = normalised (ArrayCoefficients::makeLowPass (32000.0, HalvoraAudioProcessor::limitCutoff (20000.0f, 32000.0), 0.71f));
    EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::lowPassFilters (host.processor), expected));
}

TEST (FilterBank, NonFiniteFilterValuesKeepTheLastGoodCoefficients)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();

    struct Case { const char* id; float value; float recovered; };
    const Case cases[] = {
        { "hpFreq", nan, 1000.0f },
        { "lpFreq", nan, 1000.0f },
        { "qValue", nan, 5.0f },
        { "lpFreq", infinity, 1000.0f },
        { "qValue", -infinity, 5.0f },
    };

    for (const auto& c : cases)
    {
        Host host (48000.0, 128);
        host.set ("hpFreq", 300.0f);
        host.set ("lpFreq", 5000.0f);
        host.set ("qValue", 2.0f);
        auto buffer = noiseBuffer (128, 0.5f, 4);
        host.process (buffer);

        const auto highPassGood = coefficientsOf (ProcessorTestAccess::highPassFilters (host.processor)[0]);
        const auto lowPassGood = coefficientsOf (ProcessorTestAccess::lowPassFilters (host.processor)[0]);

        host.processor.apvts.getRawParameterValue (c.id)->store (c.value);
        host.process (buffer);

        // A grid change rebuilds the banks while the value is still bad: new filters, too,
        // take the last good coefficients.
        host.setGrid (4, 4);
        host.process (buffer);

        EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::highPassFilters (host.processor), highPassGood)) << c.id;
        EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::lowPassFilters (host.processor), lowPassGood)) << c.id;

        for (int ch = 0; ch < numBusChannels; ++ch)
            for (int n = 0; n < 128; ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, n))) << c.id;

        host.processor.apvts.getRawParameterValue (c.id)->store (c.recovered);
        host.process (buffer);
        EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::highPassFilters (host.processor), expectedHighPass (host, 48000.0))) << c.id;
        EXPECT_TRUE (everyFilterCarries (ProcessorTestAccess::lowPassFilters (host.processor), expectedLowPass (host, 48000.0))) << c.id;
    }
}
