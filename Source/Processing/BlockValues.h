#pragma once

#include "ProcessingLimits.h"

#include <array>

namespace Processing
{
/** What the steps of one block read from the parameters once, at its start, and share. */
struct BlockValues
{
    int numSamples = 0;
    int stringCount = 8;
    int rowCount = 8;
    int activeChannelCount = 0;
    int numOutputChannels = stereoChannelCount; // that the manual mix writes
    float outputModeValue = 0.0f;
    bool isManual = true;
    bool blendMode = false;
    bool volumeComp = false;
    bool denoise = false;
    float outputGain = 1.0f;
    bool outputMuted = false;
    double sampleRate = 0.0; // as the host set it
    int blockSize = 0; // as the host set it

    bool isStereo() const { return outputModeValue <= 0.5f; }
    bool isOneChannelPerString() const { return outputModeValue <= 1.5f; }

    /** The outputs that the virtual pickup mix writes. */
    int numVirtualOutputChannels() const { return isStereo() ? stereoChannelCount : stringCount; }

    /** The outputs that the block's mix writes, or would write were the output not muted. */
    int numMixOutputChannels() const { return isManual ? numOutputChannels : numVirtualOutputChannels(); }
};

/** Per internal channel: the samples of the bus channel that carries its pickup this block (or
    none), and its row compensation. */
struct MixInputs
{
    std::array<float*, maxBusChannels> channels {};
    std::array<float, maxBusChannels> rowGains {};
};
} // namespace Processing
