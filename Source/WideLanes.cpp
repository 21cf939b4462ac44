/*
 * Runs a cascade of two biquads over groups of four channels using 256-bit AVX vectors, two groups
 * per vector, and adds each lane's squared outputs to sumsOfSquares. processCascade takes two or
 * four groups and runs one or two vectors through processVectors. processVectors joins the groups'
 * 128-bit states into wide vectors and transposes four-sample tiles so that each vector holds one
 * sample of eight channels. It then steps the recursion, transposes back and splits the state into
 * the groups again. Callers must check isAvailable first, because the wide path needs the build
 * option, a GCC or Clang compiler and a processor with AVX.
 */
#include "WideLanes.h"

#if HALVORA_SSE_LANES && (JUCE_GCC || JUCE_CLANG)
 // The target attribute used below is a GCC and Clang extension, so other compilers build only the
 // fallback.
 #define HALVORA_WIDE_LANES 1
 #include <immintrin.h>
#else
 #define HALVORA_WIDE_LANES 0
#endif

namespace WideLanes
{
#if HALVORA_WIDE_LANES

// Compiled for the wider vectors function by function, so that the rest of the plug-in still
// runs on processors without them. Lambdas would not inherit the target: plain loops only.
 #define HALVORA_WIDE __attribute__ ((target ("avx")))

namespace
{
using ChannelLanes::LaneChannels;
using ChannelLanes::Lanes;
constexpr size_t groupWidth = 4;
constexpr size_t groupsPerVector = 2;
// Each group's Lanes must fill exactly one 128-bit half of a vector.
static_assert (ChannelLanes::width == groupWidth);

/** Lanes 0-3 from one group, 4-7 from the other. */
HALVORA_WIDE inline __m256 join (__m128 low, __m128 high) noexcept
{
    // The cast leaves the upper half undefined until the insert fills it.
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

HALVORA_WIDE inline void split (__m256 value, Lanes& low, Lanes& high) noexcept
{
    low.value = _mm256_castps256_ps128 (value);
    high.value = _mm256_extractf128_ps (value, 1);
}

struct Coefficients
{
    __m256 b0, b1, b2, a1, a2;
};

// Both halves get the same per-lane coefficients, because every group shares one coefficient set.
HALVORA_WIDE inline Coefficients widen (const ChannelLanes::BiquadCoefficients& c) noexcept
{
    return { join (c.b0.value, c.b0.value),
             join (c.b1.value, c.b1.value),
             join (c.b2.value, c.b2.value),
             join (c.a1.value, c.a1.value),
             join (c.a2.value, c.a2.value) };
}

struct State
{
    __m256 s1, s2;
};

/** ChannelLanes::processSample, operation for operation. */
template <bool equalOuterTaps>
HALVORA_WIDE inline __m256 processSample (__m256 x, State& state, const Coefficients& c) noexcept
{
    // This is transposed direct form II: out = b0·x + s1, then s1 = b1·x − a1·out + s2 and s2 =
    // b2·x − a2·out.
    const auto b0x = _mm256_mul_ps (x, c.b0);
    const auto out = _mm256_add_ps (b0x, state.s1);
    state.s1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (x, c.b1), _mm256_mul_ps (out, c.a1)), state.s2);
    // With equalOuterTaps, b0·x stands in for b2·x; the result is the same only when b2 equals b0
    // in every lane.
    state.s2 = _mm256_sub_ps (equalOuterTaps ? b0x : _mm256_mul_ps (x, c.b2), _mm256_mul_ps (out, c.a2));
    return out;
}

/** Within each half: row i of four vectors becomes column i. */
HALVORA_WIDE inline void transposeHalves (__m256& r0, __m256& r1, __m256& r2, __m256& r3) noexcept
{
    // AVX shuffles never cross the 128-bit halves, which suits this layout: each half is one group
    // and is transposed on its own.
    const auto t0 = _mm256_shuffle_ps (r0, r1, 0x44);
    const auto t2 = _mm256_shuffle_ps (r0, r1, 0xee);
    const auto t1 = _mm256_shuffle_ps (r2, r3, 0x44);
    const auto t3 = _mm256_shuffle_ps (r2, r3, 0xee);
    r0 = _mm256_shuffle_ps (t0, t1, 0x88);
    r1 = _mm256_shuffle_ps (t0, t1, 0xdd);
    r2 = _mm256_shuffle_ps (t2, t3, 0x88);
    r3 = _mm256_shuffle_ps (t2, t3, 0xdd);
}

/** Samples n to n + 3 of the two groups' channels, one vector per sample. */
HALVORA_WIDE inline void loadTile (const LaneChannels& low, const LaneChannels& high, size_t n, __m256* tile) noexcept
{
    for (size_t l = 0; l < groupWidth; ++l)
        tile[l] = join (_mm_loadu_ps (low.inputs[l] + n), _mm_loadu_ps (high.inputs[l] + n));

    transposeHalves (tile[0], tile[1], tile[2], tile[3]);
}

HALVORA_WIDE inline void storeTile (__m256* tile, const LaneChannels& low, const LaneChannels& high, size_t n) noexcept
{
    // The tile is transposed back in place, so afterwards it no longer holds one vector per
    // sample.
    transposeHalves (tile[0], tile[1], tile[2], tile[3]);

    for (size_t l = 0; l < groupWidth; ++l)
    {
        _mm_storeu_ps (low.outputs[l] + n, _mm256_castps256_ps128 (tile[l]));
        _mm_storeu_ps (high.outputs[l] + n, _mm256_extractf128_ps (tile[l], 1));
    }
}

HALVORA_WIDE inline __m256 loadSample (const LaneChannels& low, const LaneChannels& high, size_t n) noexcept
{
    // The tail path gathers one sample per channel through an aligned buffer, because each
    // channel's samples live in a separate array.
    alignas (32) float values[groupWidth * groupsPerVector];

    for (size_t l = 0; l < groupWidth; ++l)
    {
        values[l] = low.inputs[l][n];
        values[groupWidth + l] = high.inputs[l][n];
    }

    return _mm256_load_ps (values);
}

HALVORA_WIDE inline void storeSample (__m256 value, const LaneChannels& low, const LaneChannels& high, size_t n) noexcept
{
    alignas (32) float values[groupWidth * groupsPerVector];
    _mm256_store_ps (values, value);

    for (size_t l = 0; l < groupWidth; ++l)
    {
        low.outputs[l][n] = values[l];
        high.outputs[l][n] = values[groupWidth + l];
    }
}

/** The recursions of numVectors vectors side by side, as ChannelLanes::processCascade runs its
    groups. */
template <size_t numVectors, bool equalOuterTaps>
HALVORA_WIDE void processVectors (const LaneChannels* groups,
                                  int numSamples,
                                  ChannelLanes::CascadeState* states,
                                  const ChannelLanes::BiquadCoefficients& firstCoefficients,
                                  const ChannelLanes::BiquadCoefficients& secondCoefficients,
                                  Lanes* sumsOfSquares) noexcept
{
    const auto hp = widen (firstCoefficients);
    const auto lp = widen (secondCoefficients);
    LaneChannels channels[numVectors * groupsPerVector];
    State first[numVectors], second[numVectors];
    __m256 squares[numVectors];

    // Group 2v fills the low half of vector v and group 2v + 1 the high half; the split at the end
    // uses the same pairing.
    for (size_t v = 0; v < numVectors; ++v)
    {
        const auto& low = states[groupsPerVector * v];
        const auto& high = states[groupsPerVector * v + 1];
        first[v] = { join (low.first.s1.value, high.first.s1.value), join (low.first.s2.value, high.first.s2.value) };
        second[v] = { join (low.second.s1.value, high.second.s1.value), join (low.second.s2.value, high.second.s2.value) };
        squares[v] = join (sumsOfSquares[groupsPerVector * v].value, sumsOfSquares[groupsPerVector * v + 1].value);
        channels[groupsPerVector * v] = groups[groupsPerVector * v];
        channels[groupsPerVector * v + 1] = groups[groupsPerVector * v + 1];
    }

    const auto count = static_cast<size_t> (numSamples);
    size_t n = 0;

    // Whole tiles are processed first: with 10 samples, tiles cover samples 0 to 7 and the
    // per-sample tail handles 8 and 9.
    for (; n + groupWidth <= count; n += groupWidth)
    {
        __m256 tiles[numVectors][groupWidth];

        for (size_t v = 0; v < numVectors; ++v)
            loadTile (channels[groupsPerVector * v], channels[groupsPerVector * v + 1], n, tiles[v]);

        // Within each vector the samples go in order, because each depends on the state left by
        // the one before; the vectors are independent of each other, so they are stepped together.
        for (size_t k = 0; k < groupWidth; ++k)
        {
            for (size_t v = 0; v < numVectors; ++v)
            {
                const auto out = processSample<equalOuterTaps> (processSample<equalOuterTaps> (tiles[v][k], first[v], hp), second[v], lp);
                // Squares are added onto the values passed in, so the sums carry over between
                // calls until the caller resets them.
                squares[v] = _mm256_add_ps (squares[v], _mm256_mul_ps (out, out));
                tiles[v][k] = out;
            }
        }

        for (size_t v = 0; v < numVectors; ++v)
            storeTile (tiles[v], channels[groupsPerVector * v], channels[groupsPerVector * v + 1], n);
    }

    for (; n < count; ++n)
    {
        for (size_t v = 0; v < numVectors; ++v)
        {
            const auto& low = channels[groupsPerVector * v];
            const auto& high = channels[groupsPerVector * v + 1];
            const auto out = processSample<equalOuterTaps> (processSample<equalOuterTaps> (loadSample (low, high, n), first[v], hp), second[v], lp);
            squares[v] = _mm256_add_ps (squares[v], _mm256_mul_ps (out, out));
            storeSample (out, low, high, n);
        }
    }

    // Writing the state back lets the next call continue each recursion where this call ended.
    for (size_t v = 0; v < numVectors; ++v)
    {
        auto& low = states[groupsPerVector * v];
        auto& high = states[groupsPerVector * v + 1];
        split (first[v].s1, low.first.s1, high.first.s1);
        split (first[v].s2, low.first.s2, high.first.s2);
        split (second[v].s1, low.second.s1, high.second.s1);
        split (second[v].s2, low.second.s2, high.second.s2);
        split (squares[v], sumsOfSquares[groupsPerVector * v], sumsOfSquares[groupsPerVector * v + 1]);
    }
}

template <size_t numVectors>
void processVectors (const LaneChannels* groups,
                     int numSamples,
                     ChannelLanes::CascadeState* states,
                     const ChannelLanes::BiquadCoefficients& first,
                     const ChannelLanes::BiquadCoefficients& second,
                     Lanes* sumsOfSquares) noexcept
{
    // The choice is made once per call: the cheaper recursion runs only when both stages have
    // equal outer taps.
    if (first.equalOuterTaps && second.equalOuterTaps)
        processVectors<numVectors, true> (groups, numSamples, states, first, second, sumsOfSquares);
    else
        processVectors<numVectors, false> (groups, numSamples, states, first, second, sumsOfSquares);
}
} // namespace

bool isAvailable()
{
    // Checked at run time, because the wide functions are compiled for AVX while the rest of the
    // plug-in is not.
    return juce::SystemStats::hasAVX();
}

void processCascade (const ChannelLanes::LaneChannels* groups,
                     int numGroups,
                     int numSamples,
                     ChannelLanes::CascadeState* states,
                     const ChannelLanes::BiquadCoefficients& first,
                     const ChannelLanes::BiquadCoefficients& second,
                     ChannelLanes::Lanes* sumsOfSquares) noexcept
{
    static_assert (maxGroups == 2 * groupsPerVector);
    // Any count other than maxGroups takes the one-vector path, which processes only groups 0 and
    // 1.
    jassert (numGroups == groupsPerVector || numGroups == maxGroups);

    if (numGroups == maxGroups)
        processVectors<2> (groups, numSamples, states, first, second, sumsOfSquares);
    else
        processVectors<1> (groups, numSamples, states, first, second, sumsOfSquares);
}

#else

bool isAvailable()
{
    // Without the wide build this path reports itself unavailable, so callers that check
    // isAvailable never reach processCascade.
    return false;
}

void processCascade (const ChannelLanes::LaneChannels*,
                     int,
                     int,
                     ChannelLanes::CascadeState*,
                     const ChannelLanes::BiquadCoefficients&,
                     const ChannelLanes::BiquadCoefficients&,
                     ChannelLanes::Lanes*) noexcept
{
    // Reached only when a caller skips isAvailable; it does nothing beyond the debug assertion.
    jassertfalse;
}

#endif
} // namespace WideLanes
