#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

namespace GUI
{
/** The power of the non-negative frequency bins of one block of 2048 real samples: the squared
    magnitudes of the unnormalised transform. On Linux kissfft, compiled into the plug-in, does
    the transform (JUCE falls back to its own butterflies there); elsewhere JUCE's FFT, which
    uses the platform's vector library where there is one. */
class PowerSpectrum
{
public:
    static constexpr int order = 11;
    static constexpr int size = 1 << order;
    static constexpr int numBins = size / 2 + 1;

    PowerSpectrum();
    ~PowerSpectrum();

    /** Fills power with the bins 0 to size / 2 of the samples' spectrum. */
    void perform (const std::array<float, size>& samples, std::array<float, numBins>& power);

private:
    struct Transform;
    std::unique_ptr<Transform> transform;

    JUCE_DECLARE_NON_COPYABLE (PowerSpectrum)
};
} // namespace GUI
