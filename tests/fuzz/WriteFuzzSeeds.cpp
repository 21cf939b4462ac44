// Writes the fuzz targets' seed corpus, made from the processor as it is built, so
// the seeds follow the parameter layout and the state format as they change:
//   <folder>/chunk   state chunks: default, with bindings, with odd values
//   <folder>/xml     the same states as the XML text inside a chunk
//   <folder>/preset  the same states as preset files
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

    for (const auto* kind : { "chunk", "xml", "preset" })
        if (folder.getChildFile (kind).createDirectory().failed())
            return 1;

    HalvoraAudioProcessor processor;
    const auto state = processor.apvts.copyState();

    const bool written = writeSeed (folder, "default", state)
                         && writeSeed (folder, "mappings", withMappings (state.createCopy(), { { "volume3", 0, 7, -1 }, { "muted0", 2, 60, 1 }, { "nextPreset", 3, 61, 16 }, { "outVol", 1, 64, 5 }, { "noSuchParameter", 0, 1, -1 } }))
                         && writeSeed (folder, "odd-values", withOddValues (state.createCopy()));

    return written ? 0 : 1;
}
