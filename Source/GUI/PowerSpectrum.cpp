/*
 * Computes the power spectrum through one of two transform back-ends, chosen at compile time by
 * HALVORA_USE_KISSFFT and hidden behind the Transform struct, so the header includes neither. Each
 * back-end creates its plan and working buffers once, together with the PowerSpectrum, and every
 * perform call reuses them.
 */
#include "GUI/PowerSpectrum.h"

#if HALVORA_USE_KISSFFT
 #include <kiss_fftr.h>
#endif

namespace GUI
{
#if HALVORA_USE_KISSFFT
struct PowerSpectrum::Transform
{
    // The real-input plan for size samples is allocated once here and freed in the destructor.
    Transform() : config (kiss_fftr_alloc (size, 0, nullptr, nullptr)) {}
    ~Transform() { kiss_fftr_free (config); }

    void perform (const std::array<float, size>& samples, std::array<float, numBins>& power)
    {
        kiss_fftr (config, samples.data(), bins.data());

        for (size_t j = 0; j < power.size(); ++j)
            power[j] = bins[j].r * bins[j].r + bins[j].i * bins[j].i;
    }

    kiss_fftr_cfg config;
    std::array<kiss_fft_cpx, numBins> bins {};
};
#else
struct PowerSpectrum::Transform
{
    void perform (const std::array<float, size>& samples, std::array<float, numBins>& power)
    {
        std::copy (samples.begin(), samples.end(), work.begin());
        fft.performRealOnlyForwardTransform (work.data(), true);

        // JUCE leaves bin j's real part at index 2j and its imaginary part at 2j+1. With the
        // second argument true, it computes only the non-negative bins, which are the numBins read
        // here.
        for (size_t j = 0; j < power.size(); ++j)
            power[j] = work[2 * j] * work[2 * j] + work[2 * j + 1] * work[2 * j + 1];
    }

    juce::dsp::FFT fft { order };
    // The real-only transform works in place and needs twice the size.
    std::array<float, 2 * size> work {};
};
#endif

PowerSpectrum::PowerSpectrum() : transform (std::make_unique<Transform>()) {}

PowerSpectrum::~PowerSpectrum() = default;

void PowerSpectrum::perform (const std::array<float, size>& samples, std::array<float, numBins>& power)
{
    transform->perform (samples, power);
}
} // namespace GUI
