/*
 * These tests check the per-channel high-pass and low-pass filter banks. Some build a bank
 * directly: prepare it, then follow a new channel count or new values, then process. Others drive
 * the processor through Host. A bank passes when every filter holds exactly the normalised
 * coefficients that JUCE computes for the limited cutoff. Its processed samples must also match
 * those of ReferenceFilters run afresh on one channel. Changes of count, grid, Q or rate must
 * restart or recompute filters without touching channels beyond the count.
 */
#include "ProcessorTestHelpers.h"

#include <initializer_list>

using namespace TestHelpers;

namespace
{
using Processing::FilterBank;
using Processing::FilterValues;
using Bank = FilterBank::Bank;
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Copies the filter's coefficient array into a vector, so whole sets can be compared with == and
// printed.
std::vector<float> coefficientsOf (const juce::dsp::IIR::Filter<float>& filter)
{
    const auto& values = filter.coefficients->coefficients;
    return { values.begin(), values.end() };
}

std::vector<float> normalised (const std::array<float, 6>& values)
{
    // ArrayCoefficients gives b0, b1, b2, a0, a1, a2; dividing by a0 and dropping it gives the
    // five values a JUCE Coefficients object stores. For example, with a0 = 2 and b0 = 1, the
    // stored b0 is 0.5.
    const auto a0Inverse = 1.0f / values[3];
    return { values[0] * a0Inverse, values[1] * a0Inverse, values[2] * a0Inverse, values[4] * a0Inverse, values[5] * a0Inverse };
}

::testing::AssertionResult everyFilterCarries (const Bank& bank, const std::vector<float>& expected)
{
    // The comparison is exact, so the bank must compute its coefficients the same way. An empty
    // bank passes, and the first differing filter index is reported.
    for (size_t j = 0; j < bank.size(); ++j)
        if (coefficientsOf (bank[j]) != expected)
            return ::testing::AssertionFailure() << "filter " << j << " differs";

    return ::testing::AssertionSuccess();
}

std::vector<float> expectedHighPass (const FilterValues& values, double rate)
{
    // No Q is passed, so JUCE's default of 1/√2 applies. analyticMagnitude models the same
    // Butterworth high-pass.
    return normalised (ArrayCoefficients::makeHighPass (rate, FilterBank::limitCutoff (values.highPassFrequency, rate)));
}

std::vector<float> expectedLowPass (const FilterValues& values, double rate)
{
    return normalised (ArrayCoefficients::makeLowPass (rate, FilterBank::limitCutoff (values.lowPassFrequency, rate), values.q));
}

::testing::AssertionResult carriesTheValues (const FilterBank& bank, const FilterValues& values, double rate)
{
    if (! everyFilterCarries (bank.highPassBank(), expectedHighPass (values, rate)))
        return ::testing::AssertionFailure() << "high-pass bank";

    if (! everyFilterCarries (bank.lowPassBank(), expectedLowPass (values, rate)))
        return ::testing::AssertionFailure() << "low-pass bank";

    return ::testing::AssertionSuccess();
}

// High-pass at 300 Hz, low-pass at 5000 Hz, Q of 2, in the field order used where `sharper` is
// built.
constexpr FilterValues busyValues { 300.0f, 5000.0f, 2.0f };

/** A bank prepared for the bus's 64 channels. */
FilterBank preparedBank (double rate, int blockSize, const FilterValues& values = busyValues)
{
    FilterBank bank;
    bank.prepare (rate, blockSize, numBusChannels, values);
    return bank;
}

/** With the transparent mix output o carries internal channel o, which reads this bus channel. */
int outputOfBusChannel (int busChannel, int strings, int rows)
{
    // With 4 strings and 4 rows, bus channel 6 comes out at (6 % 4) * 4 + 6 / 4 = 9.
    return (busChannel % rows) * strings + busChannel / rows;
}

/** The magnitude of the bilinear-transformed second-order sections at frequency f: the analog
    response at the pre-warped frequency. */
double analyticMagnitude (double f, double rate, double hp, double lp, double q)
{
    // tan(πf/rate) is the bilinear pre-warp. The ratio of two warped frequencies gives the
    // normalised analog frequency ω, and `section` is |1 − ω² + jω/Q|. At f equal to the low-pass
    // cutoff, ω is 1 and the low-pass gain equals q.
    const auto warped = [rate] (double frequency) { return std::tan (juce::MathConstants<double>::pi * frequency / rate); };
    const auto section = [] (double omega, double quality) { return std::hypot (1.0 - omega * omega, omega / quality); };

    const auto omegaHigh = warped (f) / warped (hp);
    const auto omegaLow = warped (f) / warped (lp);
    const auto highPass = omegaHigh * omegaHigh / section (omegaHigh, juce::MathConstants<double>::sqrt2 / 2.0);
    const auto lowPass = 1.0 / section (omegaLow, q);
    return highPass * lowPass;
}

float rawValue (const Host& host, const char* id)
{
    return host.processor.apvts.getRawParameterValue (id)->load();
}
} // namespace

TEST (FilterBank, PreparationFillsBothBanksWithTheCurrentCoefficients)
{
    // The values of a fresh parameter state.
    const Host host;
    const auto defaults = ReferenceFilters::filterValuesOf (host.processor);
    // A fresh state's Q is 0.71, close to the Butterworth value.
    EXPECT_FLOAT_EQ (rawValue (host, "qValue"), 0.71f);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto bank = preparedBank (rate, 256, defaults);

        // Both banks hold one filter for each of the 64 bus channels.
        EXPECT_EQ (bank.highPassBank().size(), 64u) << rate;
        EXPECT_EQ (bank.lowPassBank().size(), 64u) << rate;
        EXPECT_TRUE (carriesTheValues (bank, defaults, rate)) << rate;
    }
}

TEST (FilterBank, SecondPreparationRecomputesForTheNewRate)
{
    auto bank = preparedBank (48000.0, 256);
    // The 48 kHz low-pass set is kept so the second prepare can be shown to replace it.
    const auto at48k = coefficientsOf (bank.lowPassBank()[0]);

    bank.prepare (96000.0, 256, numBusChannels, busyValues);

    EXPECT_NE (coefficientsOf (bank.lowPassBank()[0]), at48k);
    EXPECT_TRUE (carriesTheValues (bank, busyValues, 96000.0));
}

TEST (FilterBank, ACountChangeResizesTheBanksAndRestartsEveryFilter)
{
    auto bank = preparedBank (48000.0, 256);
    auto buffer = noiseBuffer (256, 0.5f, 1);
    // Running noise through all 64 filters first leaves them with non-zero state. The later match
    // with fresh references then proves that every state was cleared.
    bank.follow (numBusChannels, busyValues, 48000.0, 256);
    bank.process (buffer, numBusChannels, 256);

    for (const auto count : { 16, 64 })
    {
        bank.follow (count, busyValues, 48000.0, 256);
        ASSERT_EQ (bank.highPassBank().size(), static_cast<size_t> (count));
        EXPECT_EQ (bank.lowPassBank().size(), static_cast<size_t> (count));
        EXPECT_TRUE (carriesTheValues (bank, busyValues, 48000.0)) << count;

        // Every filter, kept or new, must start from a cleared state with the current
        // coefficients, exactly like a fresh one-channel filter.
        buffer = noiseBuffer (256, 0.5f, 2);
        auto expected = buffer;
        bank.process (buffer, count, 256);

        for (int j = 0; j < count; ++j)
        {
            ReferenceFilters (48000.0, busyValues).process (expected.getWritePointer (j), 256);
            EXPECT_TRUE (samplesMatch (buffer.getReadPointer (j), expected.getReadPointer (j), 256, 1.0e-5f)) << count << " filters, channel " << j;
        }

        // A tolerance of zero demands bit-identical samples on channels beyond the count.
        for (int j = count; j < numBusChannels; ++j)
            ASSERT_TRUE (samplesMatch (buffer.getReadPointer (j), expected.getReadPointer (j), 256, 0.0f)) << "channel " << j << " is left alone";
    }
}

TEST (FilterBank, GridChangesResizeTheBanksAtTheNextBlockAndRestartEveryFilter)
{
    Host host (48000.0, 256);
    // The transparent mix makes each output carry one bus channel, located by outputOfBusChannel.
    // The grids 4×4 and 8×8 give 16 and then 64 channels.
    host.setTransparentMix();
    host.set ("hpFreq", 300.0f);
    host.set ("lpFreq", 5000.0f);
    auto buffer = noiseBuffer (256, 0.5f, 1);
    host.process (buffer);

    struct Step { int strings; int rows; };
    const Step steps[] = { { 4, 4 }, { 8, 8 } };

    for (const auto& step : steps)
    {
        // Every filter, kept or new, starts the block from a cleared state with the current
        // coefficients, exactly like a fresh one-channel filter.
        host.setGrid (step.strings, step.rows);
        buffer = noiseBuffer (256, 0.5f, 2);
        auto expected = buffer;
        host.process (buffer);

        for (int j = 0; j < step.strings * step.rows; ++j)
        {
            // A new reference per channel starts cleared, using the values the processor currently
            // holds.
            ReferenceFilters fresh (host.processor);
            fresh.process (expected.getWritePointer (j), 256);
            const auto o = outputOfBusChannel (j, step.strings, step.rows);
            EXPECT_TRUE (samplesMatch (buffer.getReadPointer (o), expected.getReadPointer (j), 256, 1.0e-5f))
                << step.strings << "x" << step.rows << " bus channel " << j;
        }
    }
}

TEST (FilterBank, QualityChangeRecomputesOnlyTheLowPassBank)
{
    auto bank = preparedBank (48000.0, 256);
    auto buffer = noiseBuffer (256, 0.1f, 3);
    bank.process (buffer, numBusChannels, 256);
    const auto highPassBefore = coefficientsOf (bank.highPassBank()[5]);
    // Keeping the pointer shows the high-pass coefficients object is reused, not only given equal
    // values.
    const auto* highPassObject = bank.highPassBank()[5].coefficients.get();

    const FilterValues sharper { busyValues.highPassFrequency, busyValues.lowPassFrequency, 4.0f };
    bank.follow (numBusChannels, sharper, 48000.0, 256);

    EXPECT_EQ (coefficientsOf (bank.highPassBank()[5]), highPassBefore);
    EXPECT_EQ (bank.highPassBank()[5].coefficients.get(), highPassObject);
    EXPECT_TRUE (everyFilterCarries (bank.lowPassBank(), expectedLowPass (sharper, 48000.0)));
    // Without this, the test could not tell a recomputed low-pass bank from an untouched one.
    EXPECT_NE (expectedLowPass (sharper, 48000.0), expectedLowPass (busyValues, 48000.0));
}

TEST (FilterBank, SinesComeThroughWithTheAnalyticResponse)
{
    constexpr double rate = 48000.0;
    constexpr float hp = 200.0f, lp = 2000.0f, q = 2.0f;
    // Blocks of 480 samples are 10 ms at 48 kHz. The 4800 measured samples span 0.1 s, which holds
    // whole periods of each probe (50 Hz gives 5). The first 20 blocks let the transient settle.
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

            // With 30 blocks, this holds for b from 20 on: the last 10 blocks, or 4800 samples.
            if ((numBlocks - b) * blockSize <= measured)
                for (int n = 0; n < blockSize; ++n)
                    sumOfSquares += juce::square (static_cast<double> (buffer.getSample (0, n)));
        }

        // A sine's RMS is its amplitude over √2, so the amplitude is √(2·Σx²/N). Outputs are
        // compared in dB within 0.05 dB, with −200 dB as the floor for silence.
        const auto amplitude = std::sqrt (2.0 * sumOfSquares / measured);
        const auto expected = analyticMagnitude (frequency, rate, hp, lp, q);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (amplitude, -200.0), juce::Decibels::gainToDecibels (expected, -200.0), 0.05)
            << frequency << " Hz";
    }
}

TEST (FilterBank, LanesMatchTheOneChannelFiltersForEveryGroupSize)
{
    // Counts that fill whole groups, leave lanes of one empty, and leave the wide vectors an odd
    // group out.
    constexpr FilterValues values { 150.0f, 3000.0f, 3.0f };
    constexpr int preparedSize = 300;

    // Each count runs on every filter path, wide lanes and not.
    for (const auto wide : filterPaths())
    {
        for (const auto count : { 64, 6, 1, 15, 9, 14, 63 })
        {
            SCOPED_TRACE (filterPathName (wide));
            auto bank = preparedBank (48000.0, preparedSize, values);
            bank.useWideLanes (wide);
            // The bank is prepared for 64 channels and then cut to `count`. Among the block sizes,
            // 301 exceeds the prepared 300 and 7 is shorter than a vector.
            bank.follow (count, values, 48000.0, preparedSize);
            std::vector<ReferenceFilters> references;

            for (int j = 0; j < count; ++j)
                references.emplace_back (48000.0, values);

            // The seed changes per block, while the references persist. Filter state must
            // therefore carry over across blocks of differing sizes.
            unsigned int seed = 10;

            // Whole vectors of samples, a few left over, and more than the prepared size.
            for (const auto blockSize : { 300, 300, 297, 301, 7, 300 })
            {
                auto buffer = noiseBuffer (blockSize, 0.5f, seed++);
                auto expected = buffer;
                bank.process (buffer, count, blockSize);

                for (int j = 0; j < count; ++j)
                {
                    references[static_cast<size_t> (j)].process (expected.getWritePointer (j), blockSize);
                    EXPECT_TRUE (samplesMatch (buffer.getReadPointer (j), expected.getReadPointer (j), blockSize, 1.0e-5f))
                        << count << " channels, channel " << j << ", block of " << blockSize << " samples";
                }
            }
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
        // When the cutoff is not limited it must come back unchanged. When it is limited, it must
        // land between 0.45·rate and half the rate. For 20 kHz at 32 kHz, that window is 14.4 to
        // 16 kHz.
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
    // A high-pass set at 20 kHz sits above the 16 kHz Nyquist frequency at this rate. Twenty
    // blocks of full-scale noise peaking under 10 show the limited filter does not blow up.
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

    // Both cutoffs at 20 kHz: the banks carry the limited ones.
    const FilterValues highest { 20000.0f, 20000.0f, 0.71f };
    const auto bank = preparedBank (32000.0, 256, highest);
    // The low-pass is checked against a set built by hand from the limited cutoff.
    // carriesTheValues then checks both banks the same way.
    EXPECT_TRUE (everyFilterCarries (bank.lowPassBank(),
                                     normalised (ArrayCoefficients::makeLowPass (32000.0, HalvoraAudioProcessor::limitCutoff (20000.0f, 32000.0), 0.71f))));
    EXPECT_TRUE (carriesTheValues (bank, highest, 32000.0));
}

TEST (FilterBank, NonFiniteFilterValuesKeepTheLastGoodCoefficients)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    constexpr FilterValues good { 300.0f, 5000.0f, 2.0f };

    struct Case { const char* id; float value; float recovered; };
    const Case cases[] = {
        { "hpFreq", nan, 1000.0f },
        { "lpFreq", nan, 1000.0f },
        { "qValue", nan, 5.0f },
        { "lpFreq", infinity, 1000.0f },
        { "qValue", -infinity, 5.0f },
    };

    // Returns `good` with only the field named by id replaced.
    const auto withValue = [&good] (const juce::String& id, float value) {
        auto values = good;
        (id == "hpFreq" ? values.highPassFrequency : id == "lpFreq" ? values.lowPassFrequency : values.q) = value;
        return values;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);

        // In the bank: a count change, which rebuilds the banks, while the value is still bad
        // gives the new filters the last good coefficients too.
        auto bank = preparedBank (48000.0, 128, good);
        // The bad value is followed first, so the good coefficients must stay. The count change to
        // 16 then rebuilds the banks, and the new filters must also take the last good set rather
        // than the bad one.
        bank.follow (numBusChannels, withValue (c.id, c.value), 48000.0, 128);
        bank.follow (16, withValue (c.id, c.value), 48000.0, 128);
        EXPECT_TRUE (carriesTheValues (bank, good, 48000.0));

        // Once the value is finite again, both banks must take it.
        bank.follow (16, withValue (c.id, c.recovered), 48000.0, 128);
        EXPECT_TRUE (carriesTheValues (bank, withValue (c.id, c.recovered), 48000.0));

        // Through the processor, with the bad value in the raw value: the output stays finite.
        Host host (48000.0, 128);
        host.set ("hpFreq", good.highPassFrequency);
        host.set ("lpFreq", good.lowPassFrequency);
        host.set ("qValue", good.q);
        auto buffer = noiseBuffer (128, 0.5f, 4);
        host.process (buffer);

        // Storing into the raw atomic skips the parameter's range handling, so the non-finite
        // value reaches processing. The grid change then rebuilds the banks while it is still bad.
        host.processor.apvts.getRawParameterValue (c.id)->store (c.value);
        host.process (buffer);
        host.setGrid (4, 4);
        host.process (buffer);

        for (int ch = 0; ch < numBusChannels; ++ch)
            for (int n = 0; n < 128; ++n)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, n)));
    }
}
