// Writes the fuzz targets' seed corpus, made from the processor as it is built, so
// the seeds follow the parameter layout and the state format as they change:
//   <folder>/chunk   state chunks: default, with bindings, with odd values
//   <folder>/xml     the same states as the XML text inside a chunk
//   <folder>/preset  the same states as preset files
//   <folder>/midi    scripts of MIDI events, parameter values and learn requests
#include "PluginProcessor.h"

#include <iostream>

namespace
{
const juce::Identifier paramType { "PARAM" }, valueProperty { "value" };
const juce::Identifier mappingsType { "MidiMappings" }, mappingType { "Mapping" };

struct MappingSeed
{
    const char* paramID;
    juce::var type, number, channel;
};

juce::ValueTree withMappings (juce::ValueTree state, std::initializer_list<MappingSeed> mappings)
{
    juce::ValueTree tree (mappingsType);

    for (const auto& m : mappings)
        tree.appendChild (juce::ValueTree (mappingType, { { "paramID", m.paramID }, { "type", m.type }, { "number", m.number }, { "channel", m.channel } }),
                          nullptr);

    state.appendChild (tree, nullptr);
    return state;
}

// Every parameter gets one of the values that a damaged or hand-edited state may hold.
juce::ValueTree withOddValues (juce::ValueTree state)
{
    static const char* oddValues[] = { "nan", "inf", "-inf", "1e308", "-1e308", "1e-45", "", "x", "2147483648", "-2147483649", "-0" };
    int next = 0;

    for (auto child : state)
        if (child.hasType (paramType))
            child.setProperty (valueProperty, oddValues[next++ % static_cast<int> (std::size (oddValues))], nullptr);

    return withMappings (state, { { "volume0", 99, -5, 1000 }, { "outVol", "nan", "1e308", "x" }, { "", 0, 0, 0 } });
}

/** Writes a script for Harness::playMidiAndParameters, in its operations' encoding. */
class ScriptWriter
{
public:
    explicit ScriptWriter (const HalvoraAudioProcessor& processorToUse) : processor (processorToUse) {}

    ScriptWriter& event (int status, int data1, int data2) { return bytes ({ 0, status - 0x80, data1, data2, 0 }); }
    ScriptWriter& value (const char* paramID, int byte) { return word (1, paramID).bytes ({ byte }); }
    ScriptWriter& learn (const char* paramID) { return word (2, paramID); }
    ScriptWriter& remove (const char* paramID) { return word (3, paramID); }
    ScriptWriter& block() { return bytes ({ 4 }); }
    ScriptWriter& deliver() { return bytes ({ 5 }); }
    ScriptWriter& restore() { return bytes ({ 6 }); }

    bool writeTo (const juce::File& file) const { return file.replaceWithData (script.getData(), script.getSize()); }

private:
    ScriptWriter& bytes (std::initializer_list<int> values)
    {
        for (auto v : values)
            script.append (&v, 1);

        return *this;
    }

    ScriptWriter& word (int operation, const char* paramID)
    {
        const auto& parameters = processor.getParameters();
        int index = 0;

        while (dynamic_cast<juce::RangedAudioParameter*> (parameters[index])->getParameterID() != paramID)
            ++index;

        return bytes ({ operation, index & 0xff, index >> 8 });
    }

    const HalvoraAudioProcessor& processor;
    juce::MemoryBlock script;
};

bool writeScripts (const juce::File& folder, const HalvoraAudioProcessor& processor)
{
    constexpr int controller = 0xb0, noteOn = 0x90, noteOff = 0x80;
    const auto midi = folder.getChildFile ("midi");

    return ScriptWriter (processor).learn ("volume3").event (controller, 7, 100).block().event (controller, 7, 20).block().writeTo (midi.getChildFile ("learn-and-play"))
           && ScriptWriter (processor).learn ("nextPreset").event (noteOn + 2, 60, 100).block().event (noteOn + 2, 60, 90).block().event (noteOff + 2, 60, 0).event (noteOn + 2, 60, 1).block().writeTo (midi.getChildFile ("note-steps"))
           && ScriptWriter (processor).value ("numStrings", 255).value ("numRows", 200).value ("controlMode", 255).value ("outputMode", 128).value ("position2", 77).block().value ("outMute", 255).block().writeTo (midi.getChildFile ("parameters"))
           && ScriptWriter (processor).learn ("pan1").event (controller + 15, 1, 64).remove ("pan1").learn ("outVol").block().event (controller, 1, 127).block().deliver().writeTo (midi.getChildFile ("learn-and-remove"))
           && ScriptWriter (processor).learn ("delay2").event (controller, 9, 3).block().restore().learn ("hpFreq").event (noteOn, 40, 9).block().remove ("hpFreq").deliver().block().writeTo (midi.getChildFile ("learn-then-restore-or-remove"));
}

// A restore keeps the parameters a state leaves out, so the seeds carry the parameters
// of two channels and two strings besides the global ones: small inputs parse, mutate and
// save many times faster, and run-fuzzers.sh keeps inputs to a few kilobytes.
juce::ValueTree withoutMostChannels (juce::ValueTree state)
{
    const auto ofAnotherChannelOrString = [] (const juce::String& id) {
        const auto firstDigit = id.indexOfAnyOf ("0123456789");
        return firstDigit >= 0 && id.substring (firstDigit).getIntValue() >= 2;
    };

    for (int i = state.getNumChildren(); --i >= 0;)
        if (ofAnotherChannelOrString (state.getChild (i)["id"].toString()))
            state.removeChild (i, nullptr);

    return state;
}

bool writeSeed (const juce::File& folder, const juce::String& name, const juce::ValueTree& state)
{
    const auto xml = state.createXml();

    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    return folder.getChildFile ("chunk").getChildFile (name).replaceWithData (chunk.getData(), chunk.getSize())
           && folder.getChildFile ("xml").getChildFile (name).replaceWithText (xml->toString (juce::XmlElement::TextFormat().singleLine()))
           && xml->writeTo (folder.getChildFile ("preset").getChildFile (name));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <seed folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    for (const auto* kind : { "chunk", "xml", "preset", "midi" })
        if (folder.getChildFile (kind).createDirectory().failed())
            return 1;

    HalvoraAudioProcessor processor;
    const auto state = withoutMostChannels (processor.apvts.copyState());

    const bool written = writeSeed (folder, "default", state)
                         && writeSeed (folder, "mappings", withMappings (state.createCopy(), { { "volume1", 0, 7, -1 }, { "muted0", 2, 60, 1 }, { "nextPreset", 3, 61, 16 }, { "outVol", 1, 64, 5 }, { "noSuchParameter", 0, 1, -1 } }))
                         && writeSeed (folder, "odd-values", withOddValues (state.createCopy()))
                         && writeScripts (folder, processor);

    return written ? 0 : 1;
}
