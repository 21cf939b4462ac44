#pragma once

#include <juce_dsp/juce_dsp.h>

// x86-64 and 64-bit Arm have SIMD registers in their base instruction sets; the build turns
// JUCE's on for both, whatever the compiler.
#if ! JUCE_USE_SIMD
 #error "The channel lanes need JUCE's SIMD registers (JUCE_USE_SIMD), which this processor or build lacks"
#endif

#include <array>
#include <cstring>
#include <utility>

// Whether the lanes are SSE's four floats, as an x86 build without wider vectors gives them.
#if JUCE_USE_SIMD && JUCE_INTEL && ! defined (__AVX2__)
 #define HALVORA_SSE_LANES 1
#else
 #define HALVORA_SSE_LANES 0
#endif

/** Runs one recursion over several channels at once, one channel per SIMD lane.

    A recursive filter cannot be vectorised along time, but channels that share its coefficients
    can share its instructions. Their samples are interleaved into lane vectors first and
    de-interleaved afterwards; the work in between is plain lane-wise arithmetic.
*/
namespace ChannelLanes
{
using Lanes = juce::dsp::SIMDRegister<float>;
constexpr size_t width = Lanes::SIMDNumElements;

/** Lane l of dest[n] becomes channels[l][n]; lanes without a channel read 0. */
inline void interleave (const float* const* channels, size_t numChannels, int numSamples, Lanes* dest)
{
    auto* out = reinterpret_cast<float*> (dest);
    const auto count = static_cast<size_t> (numSamples);

    if (numChannels == width)
    {
        // Lanes innermost, with the pointers in a local array: the compiler then turns each
        // sample row into vector shuffles.
        std::array<const float*, width> in;
        std::copy (channels, channels + width, in.begin());

        for (size_t n = 0; n < count; ++n)
            for (size_t l = 0; l < width; ++l)
                out[n * width + l] = in[l][n];

        return;
    }

    for (size_t n = 0; n < count; ++n)
        for (size_t l = 0; l < width; ++l)
            out[n * width + l] = l < numChannels ? channels[l][n] : 0.0f;
}

/** channels[l][n] becomes lane l of source[n], for the first numChannels lanes. */
inline void deinterleave (const Lanes* source, int numSamples, float* const* channels, size_t numChannels)
{
    const auto* in = reinterpret_cast<const float*> (source);
    const auto count = static_cast<size_t> (numSamples);

    if (numChannels == width)
    {
        std::array<float*, width> out;
        std::copy (channels, channels + width, out.begin());

        for (size_t n = 0; n < count; ++n)
            for (size_t l = 0; l < width; ++l)
                out[l][n] = in[n * width + l];

        return;
    }

    for (size_t n = 0; n < count; ++n)
        for (size_t l = 0; l < numChannels; ++l)
            channels[l][n] = in[n * width + l];
}

/** The lanes of a vector as an array, and back. */
inline std::array<float, width> toArray (Lanes value) noexcept
{
    alignas (sizeof (Lanes)) std::array<float, width> values;
    value.copyToRawArray (values.data());
    return values;
}

inline Lanes fromArray (const std::array<float, width>& values) noexcept
{
    alignas (sizeof (Lanes)) auto aligned = values;
    return Lanes::fromRawArray (aligned.data());
}

/** Loads width samples from memory of any alignment. */
inline Lanes loadUnaligned (const float* source) noexcept
{
    std::array<float, width> values;
    std::memcpy (values.data(), source, sizeof (values));
    return fromArray (values);
}

/** Stores width samples to memory of any alignment. */
inline void storeUnaligned (Lanes value, float* destination) noexcept
{
    const auto values = toArray (value);
    std::memcpy (destination, values.data(), sizeof (values));
}

/** A biquad's coefficients, the same in every lane: an identity filter until others are set. */
struct BiquadCoefficients
{
    Lanes b0 = Lanes::expand (1.0f), b1 {}, b2 {}, a1 {}, a2 {};
    bool equalOuterTaps = false;

    /** From the six values b0, b1, b2, a0, a1, a2, normalised by a0 as
        juce::dsp::IIR::Coefficients normalises them. */
    static BiquadCoefficients from (const std::array<float, 6>& values)
    {
        const auto a0 = values[3];
        const auto a0Inverse = juce::approximatelyEqual (a0, 0.0f) ? 0.0f : 1.0f / a0;

        BiquadCoefficients result;
        result.b0 = Lanes::expand (values[0] * a0Inverse);
        result.b1 = Lanes::expand (values[1] * a0Inverse);
        result.b2 = Lanes::expand (values[2] * a0Inverse);
        result.a1 = Lanes::expand (values[4] * a0Inverse);
        result.a2 = Lanes::expand (values[5] * a0Inverse);
        result.equalOuterTaps = juce::exactlyEqual (values[0], values[2]);
        return result;
    }
};

/** The two state variables of a transposed direct form II biquad, per lane. */
struct BiquadState
{
    Lanes s1 {}, s2 {};

    /** Rounds tiny state values to zero exactly where the one-channel filter does so at the end
        of each block. */
    void snapToZero() noexcept
    {
        snapLanes (s1);
        snapLanes (s2);
    }

private:
    static void snapLanes (Lanes& value) noexcept
    {
        auto values = toArray (value);

        for (auto& v : values)
            juce::dsp::util::snapToZero (v);

        value = fromArray (values);
    }
};

/** One sample through the biquad in the order of operations of juce::dsp::IIR::Filter, so that
    each lane's output equals that of the one-channel filter. With equal outer taps, as the
    high- and low-pass formulas give them, x * b2 is x * b0, computed once. */
template <bool equalOuterTaps>
inline Lanes processSample (Lanes x, BiquadState& state, const BiquadCoefficients& c) noexcept
{
    const auto b0x = x * c.b0;
    const auto out = b0x + state.s1;
    state.s1 = x * c.b1 - out * c.a1 + state.s2;
    state.s2 = (equalOuterTaps ? b0x : x * c.b2) - out * c.a2;
    return out;
}

/** Lane-wise: set where every one of the values is a finite number (x - x is 0 only then). */
template <typename... Values>
inline Lanes::vMaskType finiteLanes (Values... values) noexcept
{
    return Lanes::equal (((values - values) + ...), Lanes());
}

/** High-pass then low-pass state of one group of lanes. */
struct CascadeState
{
    BiquadState first, second;

    /** Set in the lanes whose four state values are all finite. */
    Lanes::vMaskType finiteLanes() const noexcept
    {
        return ChannelLanes::finiteLanes (first.s1, first.s2, second.s1, second.s2);
    }

    void resetLane (size_t lane) noexcept
    {
        for (auto* value : { &first.s1, &first.s2, &second.s1, &second.s2 })
            value->set (lane, 0.0f);
    }
};

template <typename Step, size_t... indices>
inline void forEachIndex (Step& step, std::index_sequence<indices...>)
{
    (step (std::integral_constant<size_t, indices> {}), ...);
}

/** Calls step (std::integral_constant<size_t, i>()) for i from 0 to count - 1, written out in
    full, so that values indexed by i can live in registers. */
template <size_t count, typename Step>
inline void forEachIndex (Step&& step)
{
    forEachIndex (step, std::make_index_sequence<count> {});
}

/** Calls kernel (std::integral_constant<size_t, numRuns>()) for a run count from 1 to maxRuns
    known only at run time. */
template <size_t maxRuns, typename Kernel>
inline void withRunCount (size_t numRuns, Kernel&& kernel)
{
    if constexpr (maxRuns > 1)
    {
        if (numRuns < maxRuns)
        {
            withRunCount<maxRuns - 1> (numRuns, kernel);
            return;
        }
    }

    kernel (std::integral_constant<size_t, maxRuns> {});
}

/** The channels of one group of lanes: lane l reads inputs[l] and writes outputs[l], which may
    be the same memory. */
struct LaneChannels
{
    std::array<const float*, width> inputs {};
    std::array<float*, width> outputs {};
};

/** Lane l of result[k] becomes channels.inputs[l][n + k]. */
inline std::array<Lanes, width> loadTile (const LaneChannels& channels, size_t n) noexcept
{
    std::array<Lanes, width> tile;

    for (size_t l = 0; l < width; ++l)
        tile[l] = loadUnaligned (channels.inputs[l] + n);

   #if HALVORA_SSE_LANES
    static_assert (width == 4);
    _MM_TRANSPOSE4_PS (tile[0].value, tile[1].value, tile[2].value, tile[3].value);
    return tile;
   #else
    std::array<std::array<float, width>, width> values;

    for (size_t k = 0; k < width; ++k)
        for (size_t l = 0; l < width; ++l)
            values[k][l] = tile[l].get (k);

    for (size_t k = 0; k < width; ++k)
        tile[k] = fromArray (values[k]);

    return tile;
   #endif
}

/** channels.outputs[l][n + k] becomes lane l of tile[k]. */
inline void storeTile (std::array<Lanes, width> tile, const LaneChannels& channels, size_t n) noexcept
{
   #if HALVORA_SSE_LANES
    _MM_TRANSPOSE4_PS (tile[0].value, tile[1].value, tile[2].value, tile[3].value);
   #else
    std::array<std::array<float, width>, width> values;

    for (size_t k = 0; k < width; ++k)
        for (size_t l = 0; l < width; ++l)
            values[l][k] = tile[k].get (l);

    for (size_t l = 0; l < width; ++l)
        tile[l] = fromArray (values[l]);
   #endif

    for (size_t l = 0; l < width; ++l)
        storeUnaligned (tile[l], channels.outputs[l] + n);
}

/** Lane l of the result becomes channels.inputs[l][n], one sample. */
inline Lanes loadSample (const LaneChannels& channels, size_t n) noexcept
{
    std::array<float, width> values;

    for (size_t l = 0; l < width; ++l)
        values[l] = channels.inputs[l][n];

    return fromArray (values);
}

inline void storeSample (Lanes value, const LaneChannels& channels, size_t n) noexcept
{
    const auto values = toArray (value);

    for (size_t l = 0; l < width; ++l)
        channels.outputs[l][n] = values[l];
}

/** Runs the cascade of two biquads over numRuns groups of channels side by side, so that the
    recursions of different groups overlap in the processor's pipelines; the samples move between
    channels and lanes on the way in and out, in the time the recursions leave free. equalOuterTaps
    may be set when both biquads have it. The squares of the outputs are added to sumsOfSquares,
    one vector per group: the meters then need no pass of their own over the samples. */
template <size_t numRuns, bool equalOuterTaps>
void processCascade (const LaneChannels* runs,
                     int numSamples,
                     CascadeState* states,
                     const BiquadCoefficients& first,
                     const BiquadCoefficients& second,
                     Lanes* sumsOfSquares) noexcept
{
    // Local copies stay in registers; through the references every store into a channel could
    // change them as far as the compiler knows.
    const auto firstCoefficients = first;
    const auto secondCoefficients = second;
    const auto channels = [runs] {
        std::array<LaneChannels, numRuns> result;
        std::copy (runs, runs + numRuns, result.begin());
        return result;
    }();
    std::array<CascadeState, numRuns> local;
    std::array<Lanes, numRuns> squares;
    std::copy (states, states + numRuns, local.begin());
    std::copy (sumsOfSquares, sumsOfSquares + numRuns, squares.begin());

    const auto step = [&] (Lanes x, size_t r) {
        const auto out = processSample<equalOuterTaps> (processSample<equalOuterTaps> (x, local[r].first, firstCoefficients),
                                                        local[r].second,
                                                        secondCoefficients);
        squares[r] += out * out;
        return out;
    };

    const auto count = static_cast<size_t> (numSamples);
    size_t n = 0;

    for (; n + width <= count; n += width)
    {
        std::array<std::array<Lanes, width>, numRuns> tiles;

        forEachIndex<numRuns> ([&] (auto r) { tiles[r] = loadTile (channels[r], n); });

        forEachIndex<width> ([&] (auto k) {
            forEachIndex<numRuns> ([&] (auto r) { tiles[r][k] = step (tiles[r][k], r); });
        });

        forEachIndex<numRuns> ([&] (auto r) { storeTile (tiles[r], channels[r], n); });
    }

    for (; n < count; ++n)
        forEachIndex<numRuns> ([&] (auto r) { storeSample (step (loadSample (channels[r], n), r), channels[r], n); });

    std::copy (local.begin(), local.end(), states);
    std::copy (squares.begin(), squares.end(), sumsOfSquares);
}

/** op over values[first] to values[end - 1] as a balanced tree, so that its depth grows only
    with the log of their count. */
template <size_t first, size_t end, size_t count, typename Op>
inline Lanes reduceRange (const std::array<Lanes, count>& values, Op op) noexcept
{
    if constexpr (end - first == 1)
        return values[first];
    else
        return op (reduceRange<first, (first + end) / 2> (values, op), reduceRange<(first + end) / 2, end> (values, op));
}

template <size_t count, typename Op>
inline Lanes reduce (const std::array<Lanes, count>& values, Op op) noexcept
{
    return reduceRange<0, count> (values, op);
}

/** Lane-wise absolute value. */
inline Lanes abs (Lanes x) noexcept
{
    return x & Lanes::vMaskType::expand (0x7fffffffu);
}

/** All-lanes-true test of a lane comparison. */
inline bool allOf (Lanes::vMaskType mask) noexcept
{
    return mask == Lanes::vMaskType::expand (~0u);
}

/** Lane-wise choice: a where mask is set, b elsewhere (a negative zero comes out positive). */
inline Lanes select (Lanes::vMaskType mask, Lanes a, Lanes b) noexcept
{
    return (a & mask) + (b & ~mask);
}
} // namespace ChannelLanes
