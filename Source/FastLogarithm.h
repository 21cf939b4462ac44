#pragma once

#include <cstdint>
#include <cstring>

/** A natural logarithm without branches or library calls, so that a loop applying it to an array
    of floats vectorises; std::log stops the compiler from doing so.

    The argument is split into a mantissa near 1 and a power of two, and the logarithm of the
    mantissa is a polynomial fit that keeps the relative error within a few units in the last
    place of a float.
*/
namespace FastLogarithm
{
inline std::int32_t bitsOf (float value) noexcept
{
    std::int32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

inline float floatOf (std::int32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** ln (x) for a positive, normal, finite x; anything else gives a meaningless value. */
inline float naturalLog (float x) noexcept
{
    constexpr std::int32_t mantissaBits = 0x007fffff;
    constexpr std::int32_t exponentOfOneHalf = 0x3f000000;
    constexpr int mantissaWidth = 23;
    constexpr std::int32_t exponentBiasForOneHalf = 126;
    constexpr float sqrtOneHalf = 0.707106781186547524f;

    // x = m * 2^e with m in [0.5, 1), then m moved to [sqrt (0.5), sqrt (2)) so that the
    // polynomial's argument stays small on both sides of 0. The move goes through the bits:
    // with a float choice or a conditional product the compiler keeps the loop scalar.
    const auto bits = bitsOf (x);
    auto exponent = (bits >> mantissaWidth) - exponentBiasForOneHalf;
    const auto mantissa = (bits & mantissaBits) | exponentOfOneHalf;
    const std::int32_t doubling = floatOf (mantissa) < sqrtOneHalf ? 1 : 0;
    exponent -= doubling;
    const auto t = floatOf (mantissa + (doubling << mantissaWidth)) - 1.0f;

    // ln (1 + t) = t - t^2 / 2 + t^3 p (t).
    const auto t2 = t * t;
    auto p = 7.0376836292e-2f;
    p = p * t - 1.1514610310e-1f;
    p = p * t + 1.1676998740e-1f;
    p = p * t - 1.2420140846e-1f;
    p = p * t + 1.4249322787e-1f;
    p = p * t - 1.6668057665e-1f;
    p = p * t + 2.0000714765e-1f;
    p = p * t - 2.4999993993e-1f;
    p = p * t + 3.3333331174e-1f;

    // ln 2 in two parts: the larger one times any exponent of a float is exact.
    constexpr float ln2High = 0.693359375f;
    constexpr float ln2Low = -2.12194440e-4f;
    const auto e = static_cast<float> (exponent);

    auto y = p * t * t2;
    y += ln2Low * e;
    y -= 0.5f * t2;
    return (t + y) + ln2High * e;
}
} // namespace FastLogarithm
