#include "StateChunk.h"

#include "Service/XmlTextChecks.h"

#include <vector>

namespace Processing
{
namespace
{
// A parameter's child of the state tree
const juce::Identifier parameterValueType { "PARAM" };
const juce::Identifier paramIDOfValue { "id" };
const juce::Identifier valueProperty { "value" };

// A value from a chunk or a preset is text, which JUCE reads as a number only where its
// parser can.
bool isFiniteNumber (const juce::var& value)
{
    if (value.isString() && ! Service::hasReadableExponents (value.toString().toRawUTF8(), value.toString().getNumBytesAsUTF8()))
        return false;

    return std::isfinite (static_cast<double> (value));
}

// Checks the text that getXmlFromBinary would parse: after an 8-byte header (magic
// and text length), up to that length.
bool chunkTextIsSafeToParse (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (sizeInBytes <= headerSize)
        return true;

    const auto declaredLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto length = std::min (static_cast<size_t> (sizeInBytes - headerSize), static_cast<size_t> (declaredLength));
    return Service::isSafeToParseAsXml (static_cast<const char*> (data) + headerSize, length);
}
} // namespace

StateChunk::StateChunk (juce::AudioProcessorValueTreeState& state)
    : parameters (state)
{
}

void StateChunk::write (juce::MemoryBlock& destination) const
{
    if (auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
}

juce::ValueTree StateChunk::read (const void* data, int sizeInBytes) const
{
    if (! chunkTextIsSafeToParse (data, sizeInBytes))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

void StateChunk::completeValues (juce::ValueTree& newState) const
{
    keepValuesTheStateLeavesOut (newState);
    dropNonFiniteParameterValues (newState);
}

// A state or preset written before a parameter existed must not reset that parameter, as the
// parameter state would, adding its child without a value: the next preset saved would then
// reset it when loaded as well.
void StateChunk::keepValuesTheStateLeavesOut (juce::ValueTree& newState) const
{
    const auto& all = parameters.processor.getParameters();
    std::vector<bool> present (static_cast<size_t> (all.size()), false);

    for (const auto& child : newState)
        if (auto* parameter = parameters.getParameter (child[paramIDOfValue].toString()))
            present[static_cast<size_t> (parameter->getParameterIndex())] = true;

    for (auto* parameter : all)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || present[static_cast<size_t> (ranged->getParameterIndex())])
            continue;

        newState.appendChild (juce::ValueTree (parameterValueType, { { paramIDOfValue, ranged->getParameterID() },
                                                                     { valueProperty, ranged->convertFrom0to1 (ranged->getValue()) } }),
                              nullptr);
    }
}

// The parameter state finds a parameter's child by its "id" alone, whatever the child's type,
// and would hand a NaN on to the parameter, so every child's value is checked; XML may repeat
// an attribute, and the first "value" left is the one read.
void StateChunk::dropNonFiniteParameterValues (juce::ValueTree& newState)
{
    for (auto child : newState)
        while (child.hasProperty (valueProperty) && ! isFiniteNumber (child[valueProperty]))
            child.removeProperty (valueProperty, nullptr);
}
} // namespace Processing
