/*
 * Keeps presets as XML files in a fixed folder under the user's documents and tracks the loaded
 * preset's name as a property of the parameter state tree. currentPreset is a juce::Value bound to
 * that property, and the listener rebinds it when the state is redirected, so saving, loading and
 * deleting update the live tree. Each name passes path checks before any file is touched, and a
 * loaded file's text passes the XML checks before it is parsed. MIDI mappings never go into files,
 * and they survive loads.
 */
#include "PresetManager.h"

#include "PluginProcessor.h"
#include "XmlTextChecks.h"

#include <cstring>
#include <optional>

namespace Service
{
const juce::File PresetManager::defaultPresetDirectory {
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Omrek")
        .getChildFile ("Halvora Studio")
};
const juce::String PresetManager::presetFileExtension { ".preset" };
const juce::Identifier PresetManager::presetNameProperty { "presetName" };

namespace
{
const juce::Identifier versionProperty { "version" };
const juce::Identifier midiMappingsType { "MidiMappings" };
const juce::String presetVersion { JucePlugin_VersionString };

// Failures are reported only in debug builds, where an assertion also stops; in release builds
// they pass silently and the callers simply return.
void reportFailure (const juce::String& message)
{
    DBG (message);
    juce::ignoreUnused (message);
    jassertfalse;
}

juce::File presetFileFor (const juce::String& presetName)
{
    return PresetManager::defaultPresetDirectory.getChildFile (presetName + PresetManager::presetFileExtension);
}

// Names reach us from host projects and preset files, and getChildFile would follow
// "../", "~" or an absolute path out of the preset folder (backslashes too, on Windows).
bool isPlainFileName (const juce::String& presetName)
{
    return ! presetName.containsAnyOf ("/\\")
           && presetName != "."
           && presetName != ".."
           && ! presetName.startsWithChar ('~');
}

bool isPresetPath (const juce::String& presetName, const juce::File& file)
{
    // Both tests must hold: the name test rejects separators, dot names and a leading '~', and the
    // parent test requires the resolved file to sit directly in the preset folder.
    return isPlainFileName (presetName) && file.getParentDirectory() == PresetManager::defaultPresetDirectory;
}

std::optional<juce::File> findPresetFile (const juce::String& presetName)
{
    const auto file = presetFileFor (presetName);

    // A rejected name and a missing file are handled alike: each is reported and gives no file.
    if (isPresetPath (presetName, file) && file.existsAsFile())
        return file;

    reportFailure ("Preset file: " + file.getFullPathName() + " does not exist");
    return std::nullopt;
}

// JUCE's XML parser fails on some texts (see XmlTextChecks.h), so the text is
// checked first. Parsing the text rather than the file also keeps a DOCTYPE from
// pulling in other files.
juce::ValueTree readPresetTree (const juce::File& file)
{
    // An unreadable or empty file gives empty text, which passes the checks but parses to no
    // element, so an invalid tree is returned.
    const auto text = file.loadFileAsString();
    const auto* bytes = text.toRawUTF8();

    // Not getNumBytesAsUTF8: it reads some malformed sequences as a zero character and
    // stops counting there, which would leave the rest of the text unchecked.
    if (! isSafeToParseAsXml (bytes, std::strlen (bytes)))
        return {};

    if (auto xml = juce::XmlDocument (text).getDocumentElement())
        return juce::ValueTree::fromXml (*xml);

    return {};
}

void removeMidiMappings (juce::ValueTree& tree)
{
    // Counts down so that removing a child never shifts one not yet visited; every MidiMappings
    // child is removed, not only the first.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (midiMappingsType))
            tree.removeChild (i, nullptr);
}
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& apvts, HalvoraAudioProcessor& owner)
    : valueTreeState (apvts),
      processor (owner)
{
    if (! defaultPresetDirectory.exists())
    {
        const auto result = defaultPresetDirectory.createDirectory();

        if (result.failed())
            reportFailure ("Failed to create preset directory: " + result.getErrorMessage());
    }

    // From here on the binding follows the state through valueTreeRedirected, which fires when the
    // state's ValueTree object is made to refer to another tree.
    bindCurrentPresetTo (valueTreeState.state);
    valueTreeState.state.addListener (this);
}

PresetManager::~PresetManager()
{
    valueTreeState.state.removeListener (this);
}

void PresetManager::bindCurrentPresetTo (juce::ValueTree& tree)
{
    // Through the bound Value, setValue writes the state's property and toString reads it, so the
    // name is stored with the state.
    currentPreset.referTo (tree.getPropertyAsValue (presetNameProperty, nullptr));
}

void PresetManager::valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged)
{
    bindCurrentPresetTo (treeWhichHasBeenChanged);
}

//==============================================================================
void PresetManager::savePreset (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return;

    const auto file = presetFileFor (presetName);

    // writePreset runs only when the path checks pass; a failed check or a failed write leaves the
    // current name unchanged.
    if (! (isPresetPath (presetName, file) && writePreset (presetName, file)))
    {
        reportFailure ("Failed to save preset: " + file.getFullPathName());
        return;
    }

    currentPreset.setValue (presetName);
}

bool PresetManager::writePreset (const juce::String& presetName, const juce::File& file)
{
    // Works on a copy, so stripping the mappings and adding the name and version leave the live
    // state untouched.
    auto preset = valueTreeState.copyState();
    removeMidiMappings (preset);
    preset.setProperty (presetNameProperty, presetName, nullptr);
    preset.setProperty (versionProperty, presetVersion, nullptr);

    return preset.createXml()->writeTo (file, juce::XmlElement::TextFormat());
}

void PresetManager::deletePreset (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return;

    const auto file = findPresetFile (presetName);

    if (! file)
        return;

    if (! file->deleteFile())
    {
        reportFailure ("Failed to delete preset: " + file->getFullPathName());
        return;
    }

    // Clears the current name after any successful delete, whether or not the deleted preset was
    // the current one.
    currentPreset.setValue (juce::String());
}

void PresetManager::loadPreset (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return;

    const auto file = findPresetFile (presetName);

    if (! file)
        return;

    auto preset = readPresetTree (*file);

    if (! preset.isValid())
    {
        reportFailure ("Invalid preset file: " + file->getFullPathName());
        return;
    }

    // A file without a stored name takes the name it was loaded by.
    if (! preset.hasProperty (presetNameProperty))
        preset.setProperty (presetNameProperty, presetName, nullptr);

    // The bindings belong to this instance: a file's own copy would shadow them.
    removeMidiMappings (preset);
    // The mappings are copied before the state is replaced and appended to the new state
    // afterwards, so this instance's bindings survive the load.
    auto liveMappings = processor.getMidiMappingTree().createCopy();

    processor.replaceParameterState (preset);
    valueTreeState.state.appendChild (liveMappings, nullptr);
}

//==============================================================================
juce::StringArray PresetManager::getPresetList() const
{
    // Lists files from the folder itself, not its subfolders, in the order the file system returns
    // them.
    juce::StringArray presets;

    // Only names that loadPreset accepts: a step would ask for any other again and again.
    for (const auto& file : defaultPresetDirectory.findChildFiles (juce::File::findFiles, false, "*" + presetFileExtension))
        if (const auto name = file.getFileNameWithoutExtension(); isPlainFileName (name))
            presets.add (name);

    return presets;
}

int PresetManager::loadNextPreset()
{
    const auto presets = getPresetList();

    if (presets.isEmpty())
        return -1;

    // A current name that is not in the list gives index -1, so the first preset loads; from the
    // last of 3 presets, (2 + 1) % 3 wraps to 0.
    return loadPresetAt (presets, (presets.indexOf (getCurrentPreset()) + 1) % presets.size());
}

int PresetManager::loadPreviousPreset()
{
    const auto presets = getPresetList();

    if (presets.isEmpty())
        return -1;

    // From index 0, or from a name not in the list (giving -2), the last preset loads.
    const auto previous = presets.indexOf (getCurrentPreset()) - 1;
    return loadPresetAt (presets, previous >= 0 ? previous : presets.size() - 1);
}

int PresetManager::loadPresetAt (const juce::StringArray& presets, int index)
{
    // The index is returned even when loadPreset fails.
    loadPreset (presets[index]);
    return index;
}

juce::String PresetManager::getCurrentPreset() const
{
    return currentPreset.toString();
}
} // namespace Service
