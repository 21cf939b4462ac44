#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

namespace Processing
{
/** The ID of a per-channel or per-string parameter: the prefix and the index in decimal, as
    "volume17". */
inline juce::String indexedParameterID (const char* prefix, int index)
{
    return juce::String (prefix) + juce::String (index);
}

/** A string or row count from the raw value of its choice: the choice index plus one. */
inline int countFromChoiceIndex (const std::atomic<float>* rawValue)
{
    return static_cast<int> (rawValue->load()) + 1;
}

/** A switch is on above one half. */
inline bool isSet (const std::atomic<float>* rawValue)
{
    return rawValue->load() > 0.5f;
}

// A damaged state chunk or preset can leave "nan" in a float parameter's raw value; the
// stages get the fallback instead, so one bad value cannot poison the output.
inline float finiteOr (const std::atomic<float>* rawValue, float fallback)
{
    const auto value = rawValue->load();
    return std::isfinite (value) ? value : fallback;
}
} // namespace Processing
