#include "FuzzHarness.h"

#include "ProcessorTestAccess.h"
#include "StressHelpers.h"

#include <set>

namespace Fuzz
{
namespace
{
constexpr double sampleRate = 48000.0;
// Short blocks: what an input can break shows in any block, and the block is most of
// the time an accepted input costs.
constexpr int blockSize = 32;
constexpr uint32_t chunkMagic = 0x21324356;
const juce::String presetName { "fuzz" };

juce::File presetFile()
{
    return Service::PresetManager::defaultPresetDirectory.getChildFile (presetName + Service::PresetManager::presetFileExtension);
}

void appendLittleEndian (juce::MemoryOutputStream& out, uint32_t value)
{
    out.writeInt (static_cast<int> (value));
}

// A temporary file and a rename, as replaceWithData makes them, or the file system sync of
// FileOutputStream::truncate, would cost more than the load that follows.
bool writeAnew (const juce::File& file, const uint8_t* data, size_t size)
{
    if (! file.deleteFile())
        return false;

    // An empty input comes without data, which write would hand on to memcpy.
    juce::FileOutputStream out (file);
    return out.openedOk() && (size == 0 || out.write (data, size));
}

/** Reads a script's bytes in order; past the end every byte reads as 0. */
class ScriptReader
{
public:
    ScriptReader (const uint8_t* dataToRead, size_t sizeOfData) : data (dataToRead), size (sizeOfData) {}

    bool atEnd() const { return position >= size; }
    int next() { return atEnd() ? 0 : data[position++]; }
    int nextWord() { return next() | (next() << 8); }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// The script's operations, each an operation byte and its operands.
enum class Operation
{
    event, // status (a channel message, 0x80 to 0xef), two data bytes, sample position
    parameterValue, // parameter index (two bytes), normalised value (one byte over 255)
    beginLearn, // parameter index (two bytes)
    removeMapping, // parameter index (two bytes)
    block, // processes a block with the events so far
    deliver, // carries out what the blocks handed to the message thread
    restore, // restores the state chunk just saved
    count
};

// Bounds an input's time: a block is what costs.
constexpr int maxBlocksPerScript = 64;
constexpr int firstChannelStatus = 0x80, channelStatusCount = 0x70;

juce::MidiMessage eventFrom (ScriptReader& script)
{
    const auto status = firstChannelStatus + script.next() % channelStatusCount;
    const auto data1 = script.next() & 0x7f;
    const auto data2 = script.next() & 0x7f;
    return juce::MidiMessage (status, data1, data2);
}
} // namespace

Harness::Harness()
    : noise (TestSupport::busChannels, blockSize),
      buffer (TestSupport::busChannels, blockSize)
{
    processor.prepareToPlay (sampleRate, blockSize);
    defaultState = processor.apvts.copyState();

    juce::Random random (blockSize);
    TestSupport::fillWithNoise (noise, random);
}

bool Harness::presetFolderIsInTemporaryHome()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))
           && Service::PresetManager::defaultPresetDirectory.isAChildOf (home);
}

juce::String Harness::restoreChunk (const uint8_t* data, size_t size)
{
    return replaceStateBy ([&] { processor.setStateInformation (data, static_cast<int> (size)); });
}

juce::String Harness::restoreXmlText (const uint8_t* data, size_t size)
{
    // The layout of AudioProcessor::copyXmlToBinary: magic, text length, text, a zero byte.
    juce::MemoryBlock chunk;
    {
        juce::MemoryOutputStream out (chunk, false);
        appendLittleEndian (out, chunkMagic);
        appendLittleEndian (out, static_cast<uint32_t> (size));
        out.write (data, size);
        out.writeByte (0);
    }

    return restoreChunk (static_cast<const uint8_t*> (chunk.getData()), chunk.getSize());
}

juce::String Harness::loadPresetFile (const uint8_t* data, size_t size)
{
    if (! presetFolderIsInTemporaryHome())
        return "the preset folder " + Service::PresetManager::defaultPresetDirectory.getFullPathName()
               + " is not in a temporary HOME";

    if (! writeAnew (presetFile(), data, size))
        return "cannot write " + presetFile().getFullPathName();

    return replaceStateBy ([this] { processor.getPresetManager().loadPreset (presetName); });
}

juce::String Harness::playMidiAndParameters (const uint8_t* data, size_t size)
{
    restoreDefaultState();
    stateIsDefault = false;

    const auto& parameters = processor.getParameters();
    ScriptReader script (data, size);
    int blocks = 0;

    const auto parameterAt = [&] { return parameters[script.nextWord() % TestSupport::ownParameterCount]; };
    const auto idAt = [&] { return dynamic_cast<juce::RangedAudioParameter*> (parameterAt())->getParameterID(); };

    while (! script.atEnd() && blocks < maxBlocksPerScript)
    {
        switch (static_cast<Operation> (script.next() % static_cast<int> (Operation::count)))
        {
            case Operation::event:
            {
                const auto message = eventFrom (script);
                midi.addEvent (message, script.next() % blockSize);
                break;
            }

            case Operation::parameterValue:
            {
                auto* parameter = parameterAt();
                parameter->setValueNotifyingHost (static_cast<float> (script.next()) / 255.0f);
                break;
            }

            case Operation::beginLearn: processor.beginMidiLearn (idAt()); break;
            case Operation::removeMapping: processor.removeMidiMapping (idAt()); break;

            case Operation::deliver: ProcessorTestAccess::midiMappings (processor).deliverPending(); break;

            case Operation::restore:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
                break;
            }

            case Operation::block:
            case Operation::count:
                if (auto fault = processBlock(); fault.isNotEmpty())
                    return fault;

                ++blocks;
                break;
        }
    }

    if (auto fault = processBlock(); fault.isNotEmpty())
        return fault;

    ProcessorTestAccess::midiMappings (processor).deliverPending();

    if (auto fault = bindingsInTableAndState(); fault.isNotEmpty())
        return fault;

    return stateRoundTrip();
}

// Every binding in the table has its child in the state, and every child its binding.
juce::String Harness::bindingsInTableAndState()
{
    std::set<juce::String> stored;

    for (const auto& child : processor.getMidiMappingTree())
        stored.insert (child["paramID"].toString());

    for (const auto& paramID : stored)
        if (! processor.hasMidiMapping (paramID))
            return "the state holds a binding of " + paramID + " that the table does not";

    if (stored.size() != ProcessorTestAccess::midiMappings (processor).numMappings())
        return "the table holds a binding that the state does not";

    return {};
}

// Most inputs are refused and leave the state as it was: only one that replaced it
// makes the next input pay for a reset, and only it is checked.
juce::String Harness::replaceStateBy (const std::function<void()>& input)
{
    if (! stateIsDefault)
        resetParameterValues();

    const auto before = processor.apvts.state;
    input();

    if (processor.apvts.state == before)
        return {};

    stateIsDefault = false;
    return saveAndProcessBlock();
}

// An input that replaces the state takes from the state before it only the values of the
// parameters it leaves out: setting the changed ones back to their defaults makes it start
// from the default state, for a fraction of the cost of a restore.
void Harness::resetParameterValues()
{
    for (auto* parameter : processor.getParameters())
        if (! juce::exactlyEqual (parameter->getValue(), parameter->getDefaultValue()))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    stateIsDefault = true;
}

// As a restore of the default state's chunk would, without parsing it again.
void Harness::restoreDefaultState()
{
    ProcessorTestAccess::midiMappings (processor).deliverPending();
    ProcessorTestAccess::midiMappings (processor).stopLearning();
    processor.replaceParameterState (defaultState.createCopy());
    ProcessorTestAccess::midiMappings (processor).rebuildFromState();
    stateIsDefault = true;
}

// The state that the input left must still save, and the next block must come out
// finite and free of denormals.
juce::String Harness::saveAndProcessBlock()
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return processBlock();
}

juce::String Harness::processBlock()
{
    buffer.makeCopyOf (noise, true);
    processor.processBlock (buffer, midi);
    midi.clear();
    return TestSupport::firstBadSample (buffer);
}

juce::String Harness::stateRoundTrip()
{
    juce::MemoryBlock saved, savedAgain;
    processor.getStateInformation (saved);
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    processor.getStateInformation (savedAgain);

    if (saved != savedAgain)
        return "the state chunk changed on its way through a restore:\n" + saved.toString() + "\nbecame\n" + savedAgain.toString();

    return {};
}
} // namespace Fuzz
