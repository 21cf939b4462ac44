/*
 * Tests the preset service of the audio processor with gtest, against the plugin's real parameter
 * tree and a preset folder that must lie inside a temporary HOME. The fixture first checks that
 * folder guard, then empties the folder and builds a fresh processor, so every test starts from an
 * empty preset list. Helpers write preset XML by hand so tests can feed files the service never
 * writes itself, such as other root tags, stray bindings, broken text or path-like names. The
 * tests cover saving, loading, listing, wrapping next and previous steps, host state replacement,
 * and MIDI-driven steps that finish only after the message loop is pumped.
 */
#include "PluginProcessor.h"
#include "../processor/MessageLoopPump.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

using Service::PresetManager;

namespace
{
// Type of the state child that holds the MIDI bindings. The load tests count it to check that
// exactly one such child remains, as the last child.
const juce::Identifier midiMappingsType { "MidiMappings" };

// The empty default gives an empty juce::File when HOME is unset, and presetFolderIsInTestHome
// rejects that.
juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

const juce::File& presetFolder() { return PresetManager::defaultPresetDirectory; }

// Two levels above the preset folder, past the vendor folder. The construction tests delete and
// recreate this folder.
juce::File documentsFolder() { return presetFolder().getParentDirectory().getParentDirectory(); }

// getChildFile resolves "../", "~" and absolute names as paths.
// NamesThatAreNotPlainFileNamesChangeNothing relies on this to find where a path-like name would
// land.
juce::File presetFile (const juce::String& name) { return presetFolder().getChildFile (name + ".preset"); }

// Guards every test that deletes or writes files: the folder resolved at load time must
// lie in the throw-away HOME that the test launcher made, never in a real user's home.
bool presetFolderIsInTestHome()
{
    const auto home = testHome();

    // All four conditions must hold: HOME is set, HOME lies under the temp directory, the preset
    // folder lies under HOME, and it does not lie under /root.
    return home != juce::File()
           && home.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory))
           && presetFolder().isAChildOf (home)
           && ! presetFolder().isAChildOf (juce::File ("/root"));
}

/** A preset file's text: root attributes as given, then one PARAM per (id, value) pair. */
juce::String presetXml (const juce::String& rootAttributes,
                        std::initializer_list<std::pair<const char*, const char*>> params,
                        const juce::String& extraChildren = {})
{
    // Hand-written files use "\n" line endings, while a saved file starts with "\r\n" (see
    // SaveWritesTheStateWithoutBindings), so tests never compare raw text across the two.
    juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Parameters " + rootAttributes + ">\n";

    for (const auto& [id, value] : params)
        xml << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";

    // extraChildren goes in as raw text after the PARAMs, for MidiMappings blocks or PARAMs that
    // the pair list cannot express, such as one without a value.
    return xml + extraChildren + "</Parameters>\n";
}

void writePresetFile (const juce::String& name, const juce::String& text)
{
    // A failed write becomes a fatal gtest failure, so the test is reported as failed rather than
    // going on with a file it never wrote.
    ASSERT_TRUE (presetFile (name).replaceWithText (text));
}

void writeNamedPreset (const juce::String& name, float hpFreq)
{
    const auto value = juce::String (hpFreq);
    // The version matches the one savePreset writes, so these files look like saved presets except
    // for their line endings. The UTF-8 pointer comes from the local String and stays valid for
    // the whole call.
    writePresetFile (name, presetXml ("presetName=\"" + name + "\" version=\"1.1.4\"", { { "hpFreq", value.toRawUTF8() } }));
}

// Counts only direct children, not deeper ones.
int countChildrenOfType (const juce::ValueTree& tree, const juce::Identifier& type)
{
    int count = 0;

    for (const auto& child : tree)
        if (child.hasType (type))
            ++count;

    return count;
}

// Keeps the mappings in tree order, and a StringArray comparison is order-sensitive, so a
// duplicated or extra binding fails the check.
juce::StringArray mappedParameterIDs (const juce::ValueTree& mappings)
{
    juce::StringArray ids;

    for (const auto& mapping : mappings)
        ids.add (mapping.getProperty ("paramID").toString());

    return ids;
}

juce::StringArray sorted (juce::StringArray names)
{
    // Case-sensitive sort, so tests that do not rely on the listing's own order can compare it
    // against a fixed array.
    names.sort (false);
    return names;
}

class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp stops the test before the deletion below can touch a folder
        // outside the test HOME.
        ASSERT_TRUE (presetFolderIsInTestHome()) << presetFolder().getFullPathName();

        // Tests may share one process (and so one HOME) when run outside ctest.
        presetFolder().deleteRecursively();
        // The processor is built after the folder is removed, so its constructor has to recreate
        // the folder. ConstructionCreatesTheMissingFolders checks this on its own.
        processor = std::make_unique<HalvoraAudioProcessor>();
    }

    PresetManager& presets() { return processor->getPresetManager(); }
    juce::ValueTree& state() { return processor->apvts.state; }

    void setParameter (const juce::String& id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // The value is given in the parameter's own units and mapped through its range into 0..1.
        // Going through setValueNotifyingHost updates the raw value that parameterValue reads.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Reads the denormalised atomic value, in the same units that setParameter takes.
    float parameterValue (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }

    void setCurrentPresetName (const juce::String& name)
    {
        // Writes the name property straight onto the state root. The tests show that
        // getCurrentPreset follows this property, so this sets the current preset without loading
        // any file.
        state().setProperty (PresetManager::presetNameProperty, name, nullptr);
    }

    void bindParameter (const juce::String& id)
    {
        // Builds one binding with fixed type, number and channel values. Only its paramID is
        // checked, through mappedParameterIDs.
        juce::ValueTree mapping ("Mapping");
        mapping.setProperty ("paramID", id, nullptr);
        mapping.setProperty ("type", 0, nullptr);
        mapping.setProperty ("number", 7, nullptr);
        mapping.setProperty ("channel", -1, nullptr);
        processor->getMidiMappingTree().appendChild (mapping, nullptr);
    }

    void clearBindings() { processor->getMidiMappingTree().removeAllChildren (nullptr); }

    std::unique_ptr<HalvoraAudioProcessor> processor;
};
} // namespace

//==============================================================================
TEST (PresetFolder, LiesInTheTestProcessHome)
{
    // Prints both paths so a test log shows where files were written. RecordProperty also stores
    // the folder in the XML test report.
    std::cout << "HOME: " << testHome().getFullPathName()
              << "\npreset folder: " << presetFolder().getFullPathName() << std::endl;
    RecordProperty ("presetFolder", presetFolder().getFullPathName().toStdString());

    // The folder's last two path parts must be the expected product and vendor names.
    EXPECT_EQ (presetFolder().getFileName(), "Halvora Studio");
    EXPECT_EQ (presetFolder().getParentDirectory().getFileName(), "Omrek");
    EXPECT_TRUE (presetFolderIsInTestHome()) << presetFolder().getFullPathName();
}

TEST (PresetFolder, ConstructionCreatesTheMissingFolders)
{
    ASSERT_TRUE (presetFolderIsInTestHome());

    // Runs once with the documents folder present and once with it deleted. In both runs, building
    // a processor must create the whole chain of folders.
    for (const bool documentsExist : { true, false })
    {
        // Removes the vendor folder on each pass, so the constructor always has folders left to
        // create.
        documentsFolder().getChildFile ("Omrek").deleteRecursively();

        if (documentsExist)
            ASSERT_TRUE (documentsFolder().createDirectory());
        else
            ASSERT_TRUE (documentsFolder().deleteRecursively());

        HalvoraAudioProcessor processor;

        EXPECT_TRUE (documentsFolder().getChildFile ("Omrek").isDirectory()) << documentsExist;
        EXPECT_TRUE (presetFolder().isDirectory()) << documentsExist;
    }
}

TEST (PresetFolder, AnUncreatableFolderLeavesAWorkingInstance)
{
    ASSERT_TRUE (presetFolderIsInTestHome());
    const auto omrek = documentsFolder().getChildFile ("Omrek");
    omrek.deleteRecursively();
    ASSERT_TRUE (documentsFolder().createDirectory());
    // A plain file where the vendor folder belongs makes folder creation fail. The processor must
    // still construct, and every preset call must do nothing: no file, an empty list, no current
    // name, and -1 from a step.
    ASSERT_TRUE (omrek.replaceWithText ("a file where the folder belongs"));

    HalvoraAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    presets.savePreset ("Lost");

    EXPECT_FALSE (presetFolder().exists());
    EXPECT_TRUE (presets.getPresetList().isEmpty());
    EXPECT_EQ (presets.getCurrentPreset(), juce::String());
    EXPECT_EQ (presets.loadNextPreset(), -1);

    // Removes the blocking file so later tests in the same process can create the folder again.
    omrek.deleteFile();
}

//==============================================================================
TEST_F (PresetManagerTest, SaveWritesTheStateWithoutBindings)
{
    setParameter ("hpFreq", 1234.0f);
    bindParameter ("volume0");
    // Gives the live state an older version and a different current name, so the checks below can
    // tell the file's values apart from the state's.
    state().setProperty ("version", "0.9", nullptr);
    setCurrentPresetName ("Before");

    presets().savePreset ("Warm Pad 2.0");

    const auto text = presetFile ("Warm Pad 2.0").loadFileAsString();
    // The saved file begins with the XML declaration followed by a CRLF line ending.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Parameters"));
    // The root attributes are checked by position: presetName must come first and version second.
    EXPECT_EQ (xml->getAttributeName (0), "presetName");
    EXPECT_EQ (xml->getAttributeName (1), "version");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Warm Pad 2.0");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1.4");
    EXPECT_EQ (xml->getChildByName ("MidiMappings"), nullptr);

    const auto* hpFreq = xml->getChildByAttribute ("id", "hpFreq");
    ASSERT_NE (hpFreq, nullptr);
    EXPECT_NEAR (hpFreq->getDoubleAttribute ("value"), 1234.0, 0.01);

    EXPECT_EQ (mappedParameterIDs (processor->getMidiMappingTree()), juce::StringArray ("volume0"));
    // The version is written only into the file; the live state keeps "0.9".
    EXPECT_EQ (state().getProperty ("version").toString(), "0.9");
    EXPECT_EQ (presets().getCurrentPreset(), "Warm Pad 2.0");
    // The list holds only this entry because SetUp emptied the folder.
    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("Warm Pad 2.0"));
}

TEST_F (PresetManagerTest, SavingUnderAnExistingNameReplacesTheFile)
{
    setParameter ("hpFreq", 100.0f);
    presets().savePreset ("Same");
    setParameter ("hpFreq", 500.0f);
    presets().savePreset ("Same");

    const auto xml = juce::parseXML (presetFile ("Same"));
    ASSERT_NE (xml, nullptr);
    // The second save replaces the file's content, and the list still has a single entry.
    EXPECT_NEAR (xml->getChildByAttribute ("id", "hpFreq")->getDoubleAttribute ("value"), 500.0, 0.01);
    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("Same"));
}

TEST_F (PresetManagerTest, SaveWithEmptyNameDoesNothing)
{
    presets().savePreset ("Kept");
    // An empty name is ignored: the list and the current name stay as they were.
    presets().savePreset ({});

    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("Kept"));
    EXPECT_EQ (presets().getCurrentPreset(), "Kept");
}

TEST_F (PresetManagerTest, AFailedSaveLeavesTheCurrentPreset)
{
    struct Case { const char* why; std::function<void()> breakFolder; };
    // Two ways to make the save fail. In the first, the folder is gone. In the second, a directory
    // with a file inside it takes the preset's file name, so the path cannot be written or simply
    // removed.
    const Case cases[] = {
        { "folder missing", [] { presetFolder().deleteRecursively(); } },
        { "a non-empty folder holds the file's name", []
          {
              presetFile ("Blocked").createDirectory();
              presetFile ("Blocked").getChildFile ("keep").replaceWithText ("x");
          } },
    };

    for (const auto& c : cases)
    {
        // Recreated on each pass because the first case deletes the folder.
        presetFolder().createDirectory();
        presets().savePreset ("Kept");
        c.breakFolder();

        presets().savePreset ("Blocked");

        EXPECT_FALSE (presetFile ("Blocked").existsAsFile()) << c.why;
        EXPECT_EQ (presets().getCurrentPreset(), "Kept") << c.why;
        // Removes the second case's blocking directory after its checks.
        presetFile ("Blocked").deleteRecursively();
    }
}

//==============================================================================
TEST_F (PresetManagerTest, LoadKeepsTheLiveBindings)
{
    struct Case { const char* why; const char* boundAtSave; bool fileCarriesItsOwnBindings; };
    // Varies what the file carries: no bindings, bindings that differ from the live ones, or a
    // MidiMappings block written by hand. In every case the load must keep only the live bindings.
    const Case cases[] = {
        { "saved without bindings", nullptr, false },
        { "saved under other bindings", "pan1", false },
        { "file with its own MidiMappings", nullptr, true },
    };

    for (const auto& c : cases)
    {
        // Clears the bindings so each pass starts empty, whatever the previous pass left behind.
        clearBindings();

        if (c.boundAtSave != nullptr)
            bindParameter (c.boundAtSave);

        presets().savePreset ("P");

        if (c.fileCarriesItsOwnBindings)
        {
            const auto mappings = "<MidiMappings><Mapping paramID=\"outVol\" type=\"0\" number=\"1\" channel=\"-1\"/></MidiMappings>\n";
            // Overwrites the saved file with one that carries its own binding, which the load must
            // ignore.
            writePresetFile ("P", presetXml ("presetName=\"P\"", { { "hpFreq", "300" } }, mappings));
        }

        clearBindings();
        // The live binding differs from anything in the file, so the checks show which set
        // survived.
        bindParameter ("volume0");

        presets().loadPreset ("P");

        EXPECT_EQ (countChildrenOfType (state(), midiMappingsType), 1) << c.why;
        // The loaded state keeps the bindings child as its last child.
        EXPECT_TRUE (state().getChild (state().getNumChildren() - 1).hasType (midiMappingsType)) << c.why;
        EXPECT_EQ (mappedParameterIDs (processor->getMidiMappingTree()), juce::StringArray ("volume0")) << c.why;
    }
}

TEST_F (PresetManagerTest, LoadAcceptsAnyRootTagAndVersion)
{
    // The root tag and version differ in each text; only the PARAM children and presetName must be
    // read.
    const char* const texts[] = {
        "<Parameters presetName=\"Old\" version=\"0.1\"><PARAM id=\"hpFreq\" value=\"500\"/></Parameters>",
        "<Settings presetName=\"Old\" version=\"9.9\"><PARAM id=\"hpFreq\" value=\"500\"/></Settings>",
        "<Foo presetName=\"Old\"><PARAM id=\"hpFreq\" value=\"500\"/></Foo>",
    };

    for (const auto* text : texts)
    {
        setParameter ("hpFreq", 20.0f);
        // Resets the value and clears the name, so each pass shows the effect of its own load.
        setCurrentPresetName ({});
        writePresetFile ("Old", text);

        presets().loadPreset ("Old");

        EXPECT_NEAR (parameterValue ("hpFreq"), 500.0f, 0.01f) << text;
        EXPECT_EQ (presets().getCurrentPreset(), "Old") << text;
    }
}

TEST_F (PresetManagerTest, LoadSetsParametersAsTheStateReplacementDoes)
{
    setParameter ("hpFreq", 777.0f);
    setParameter ("volume0", 0.3f);
    // The file sets only lpFreq, has a volume0 PARAM with no value, and names an unknown
    // parameter. hpFreq does not appear in it.
    writePresetFile ("Partial",
                     presetXml ("presetName=\"Partial\"", { { "lpFreq", "1000" } },
                                "<PARAM id=\"volume0\"/>\n<PARAM id=\"noSuchParameter\" value=\"0.5\"/>\n"));

    presets().loadPreset ("Partial");

    EXPECT_NEAR (parameterValue ("hpFreq"), 777.0f, 0.01f) << "not in the file: kept";
    // The parameter that was left out keeps its value, and its child is still in the state.
    EXPECT_TRUE (state().getChildWithProperty ("id", "hpFreq").isValid());
    EXPECT_NEAR (parameterValue ("lpFreq"), 1000.0f, 0.01f);
    EXPECT_FLOAT_EQ (parameterValue ("volume0"), 1.0f) << "no value: default";
    // The unknown id ends up in the state as a child, but it sets no parameter.
    EXPECT_TRUE (state().getChildWithProperty ("id", "noSuchParameter").isValid());
}

TEST_F (PresetManagerTest, LoadMakesTheStoredOrRequestedNameCurrent)
{
    struct Case { const char* rootAttributes; const char* expected; };
    // Three cases: with no presetName attribute, the file name becomes current; with a stored
    // name, that name wins; an empty stored name gives an empty current name rather than the file
    // name.
    const Case cases[] = {
        { "", "FileName" },
        { "presetName=\"Stored Name\"", "Stored Name" },
        { "presetName=\"\"", "" },
    };

    for (const auto& c : cases)
    {
        setCurrentPresetName ("Before");
        writePresetFile ("FileName", presetXml (c.rootAttributes, { { "hpFreq", "200" } }));

        presets().loadPreset ("FileName");

        EXPECT_EQ (presets().getCurrentPreset(), c.expected) << c.rootAttributes;
    }
}

TEST_F (PresetManagerTest, AMissingOrBrokenFileChangesNothing)
{
    struct Case { const char* why; const char* text; };
    const Case cases[] = {
        { "missing", nullptr },
        { "not XML", "just some words" },
        { "empty", "" },
        { "cut off", "<Parameters presetName=\"Broken\"><PARAM id=\"hpFreq\" value=\"500\"" },
    };

    setParameter ("hpFreq", 321.0f);
    bindParameter ("volume0");
    // The saved preset gives a known current name and parameter value, which every failed load
    // must leave untouched.
    presets().savePreset ("Kept");

    for (const auto& c : cases)
    {
        // Removes the previous pass's file so the "missing" case really has no file.
        presetFile ("Broken").deleteFile();

        if (c.text != nullptr)
            writePresetFile ("Broken", c.text);

        // A deep copy: state() returns the live tree, and its contents would change along with any
        // load.
        const auto before = state().createCopy();
        presets().loadPreset ("Broken");

        // Compares the whole tree, so the bindings and the name property must also be unchanged.
        EXPECT_TRUE (state().isEquivalentTo (before)) << c.why;
        EXPECT_NEAR (parameterValue ("hpFreq"), 321.0f, 0.01f) << c.why;
        EXPECT_EQ (presets().getCurrentPreset(), "Kept") << c.why;
    }
}

//==============================================================================
TEST_F (PresetManagerTest, DeletingTheCurrentPresetRemovesItsFileAndClearsIt)
{
    presets().savePreset ("A");
    presets().savePreset ("B");

    // An unknown name and an empty name are ignored, and the current name stays "B".
    presets().deletePreset ("Ghost");
    presets().deletePreset ({});
    EXPECT_EQ (presets().getCurrentPreset(), "B");
    // Sorted because the test does not rely on the listing's order.
    EXPECT_EQ (sorted (presets().getPresetList()), juce::StringArray ("A", "B"));

    // Deleting the current preset removes its file and clears the current name. The other file
    // remains.
    presets().deletePreset ("B");

    EXPECT_FALSE (presetFile ("B").exists());
    EXPECT_EQ (presets().getCurrentPreset(), juce::String());
    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("A"));
}

TEST_F (PresetManagerTest, ListHoldsOnlyPresetFilesDirectlyInTheFolder)
{
    // Lays out one valid preset, a dot-named preset, a non-preset text file, a directory with a
    // .preset name, and a preset inside a subfolder.
    writeNamedPreset ("One", 100.0f);
    writeNamedPreset (".hidden", 100.0f);
    presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    presetFile ("Folder").createDirectory();
    presetFolder().getChildFile ("sub").getChildFile ("Deep.preset").replaceWithText (presetXml ("", { { "hpFreq", "500" } }));

    // Only .preset files directly in the folder are listed, including dot-named ones. The text
    // file, the directory and the subfolder's file are left out.
    EXPECT_EQ (sorted (presets().getPresetList()), juce::StringArray (".hidden", "One"));

    setCurrentPresetName ("One");
    // A file in a subfolder is not found by its bare name, so this load does nothing: the name
    // stays "One" and hpFreq keeps the fresh processor's value.
    presets().loadPreset ("Deep");
    EXPECT_EQ (presets().getCurrentPreset(), "One");
    EXPECT_FLOAT_EQ (parameterValue ("hpFreq"), 20.0f);

    writeNamedPreset ("Two", 100.0f);
    // The list is read from disk again on each call, so a file written since the last call shows
    // up.
    EXPECT_EQ (sorted (presets().getPresetList()), juce::StringArray (".hidden", "One", "Two")) << "read anew";
}

TEST_F (PresetManagerTest, ListsOnlyNamesThatLoad)
{
    writeNamedPreset ("Good", 100.0f);

    // "~x", "~", "." and ".." as names, which loading refuses. getChildFile would take the
    // first two for home folders.
    for (const auto* fileName : { "~x.preset", "~.preset", "..preset", "...preset" })
    {
        // Builds the path by joining strings rather than with getChildFile, so the file keeps its
        // literal name.
        const juce::File file (presetFolder().getFullPathName() + juce::File::getSeparatorString() + fileName);
        ASSERT_TRUE (file.replaceWithText (presetXml ("", { { "hpFreq", "500" } }))) << fileName;
    }

    // Of these files, the only name that loading would accept is "Good", and it is the only one
    // listed.
    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("Good"));

    presets().loadPreset ("Good");
    // With a single entry, stepping next from it wraps back to index 0 and reloads the same
    // preset.
    EXPECT_EQ (presets().loadNextPreset(), 0);
    EXPECT_EQ (presets().getCurrentPreset(), "Good");
}

//==============================================================================
TEST_F (PresetManagerTest, StepsWrapAroundThePresetList)
{
    // The map is keyed by name only to look up each preset's value. The step indexes come from
    // getPresetList's own order.
    const std::map<juce::String, float> hpFreqOf { { "Alpha", 100.0f }, { "Beta", 200.0f }, { "Gamma", 300.0f } };

    for (const auto& [name, hpFreq] : hpFreqOf)
        writeNamedPreset (name, hpFreq);

    const auto list = presets().getPresetList();
    ASSERT_EQ (list.size(), 3);

    struct Case { int current; bool next; int expected; };
    // Steps inside the list, wraps past both ends, and starts from no current name: next then
    // lands on 0 and previous on the last index, 2.
    const Case cases[] = {
        { 0, true, 1 },
        { 2, true, 0 },
        { 1, false, 0 },
        { 0, false, 2 },
        { -1, true, 0 },
        { -1, false, 2 },
    };

    for (const auto& c : cases)
    {
        setCurrentPresetName (c.current >= 0 ? list[c.current] : juce::String());
        setParameter ("hpFreq", 20.0f);

        const auto index = c.next ? presets().loadNextPreset() : presets().loadPreviousPreset();

        EXPECT_EQ (index, c.expected) << c.current << (c.next ? " next" : " previous");
        EXPECT_EQ (presets().getCurrentPreset(), list[c.expected]);
        // The value must match the chosen preset's file. For example, if list[1] is "Beta",
        // stepping to index 1 gives 200.
        EXPECT_NEAR (parameterValue ("hpFreq"), hpFreqOf.at (list[c.expected]), 0.01f);
    }
}

TEST_F (PresetManagerTest, ACurrentNameMissingFromTheListStepsToTheEnds)
{
    writeNamedPreset ("PRESET", 100.0f);
    writeNamedPreset ("Other", 200.0f);
    // The file name "Renamed" differs from the stored name "Elsewhere", so loading it makes a name
    // current that is not in the list.
    writePresetFile ("Renamed", presetXml ("presetName=\"Elsewhere\"", { { "hpFreq", "300" } }));
    const auto list = presets().getPresetList();
    ASSERT_EQ (list.size(), 3);

    struct Case { const char* why; std::function<void()> makeCurrent; };
    // Matching against the list is case-sensitive and uses the current name, not the file it came
    // from. Both cases behave like having no current name: next gives 0 and previous gives the
    // last index.
    const Case cases[] = {
        { "other case than listed", [this] { setCurrentPresetName ("preset"); } },
        { "stored name differs from file", [this] { presets().loadPreset ("Renamed"); } },
    };

    for (const auto& c : cases)
    {
        c.makeCurrent();
        EXPECT_EQ (presets().loadNextPreset(), 0) << c.why;

        c.makeCurrent();
        EXPECT_EQ (presets().loadPreviousPreset(), 2) << c.why;
    }
}

TEST_F (PresetManagerTest, StepsInAnEmptyOrMissingFolderLoadNothing)
{
    struct Case { const char* why; bool removeFolder; };
    // The folder is empty because SetUp removed it and the constructor made it again. The second
    // case deletes it outright.
    const Case cases[] = { { "empty", false }, { "missing", true } };

    setCurrentPresetName ("Kept");
    setParameter ("hpFreq", 321.0f);

    for (const auto& c : cases)
    {
        if (c.removeFolder)
            presetFolder().deleteRecursively();

        const auto before = state().createCopy();

        EXPECT_EQ (presets().loadNextPreset(), -1) << c.why;
        EXPECT_EQ (presets().loadPreviousPreset(), -1) << c.why;
        // Neither step may touch the state or the current name when there is nothing to step to.
        EXPECT_TRUE (state().isEquivalentTo (before)) << c.why;
        EXPECT_EQ (presets().getCurrentPreset(), "Kept") << c.why;
    }
}

TEST_F (PresetManagerTest, AListedFileThatFailsToLoadIsAskedForAgain)
{
    writeNamedPreset ("Good", 100.0f);
    writePresetFile ("Broken", "not XML");
    writeNamedPreset ("Fine", 200.0f);
    const auto list = presets().getPresetList();
    ASSERT_EQ (list.size(), 3);
    const auto broken = list.indexOf ("Broken");
    // Picks the entry just before the broken file, wrapping around: (broken + 2) % 3 equals broken
    // - 1 modulo 3. For example, broken = 0 gives list[2].
    const auto before = list[(broken + 2) % 3];

    presets().loadPreset (before);

    // The step returns the broken file's index even though loading it fails.
    EXPECT_EQ (presets().loadNextPreset(), broken);
    // The current name stays on the preceding preset, so the next step targets the broken file
    // again instead of skipping past it.
    EXPECT_EQ (presets().getCurrentPreset(), before);
    EXPECT_EQ (presets().loadNextPreset(), broken);
}

//==============================================================================
TEST_F (PresetManagerTest, AReplacedStateCarriesTheCurrentPreset)
{
    struct Case { const char* restored; const char* expected; };
    // When the host replaces the state, the new root's presetName becomes current. A root without
    // that attribute gives an empty name.
    const Case cases[] = {
        { "<Parameters presetName=\"From Host\" version=\"1.1.4\"/>", "From Host" },
        { "<Parameters version=\"1.1.4\"/>", "" },
    };

    for (const auto& c : cases)
    {
        presets().savePreset ("Before");
        // ValueTree copies share one underlying tree, so this handle keeps the old tree after
        // replaceState points the state at the new one.
        const auto previousState = state();

        processor->apvts.replaceState (juce::ValueTree::fromXml (c.restored));
        EXPECT_EQ (presets().getCurrentPreset(), c.expected) << c.restored;

        presets().savePreset ("After");
        EXPECT_EQ (state().getProperty (PresetManager::presetNameProperty).toString(), "After") << c.restored;
        // Saving after the replacement writes the name onto the new tree only; the old tree still
        // holds "Before".
        EXPECT_EQ (previousState.getProperty (PresetManager::presetNameProperty).toString(), "Before") << c.restored;
    }
}

TEST_F (PresetManagerTest, LaterStateListenersSeeTheLoadedPresetCurrent)
{
    // Stands in for the editor's preset panel, which registers after the service.
    struct LateListener : juce::ValueTree::Listener
    {
        explicit LateListener (HalvoraAudioProcessor& p) : owner (p) {}

        // Fires when a load swaps in a new tree. At that moment the name and the parameter values
        // must already show the loaded preset.
        void valueTreeRedirected (juce::ValueTree&) override
        {
            seenPreset = owner.getPresetManager().getCurrentPreset();
            seenHpFreq = owner.apvts.getRawParameterValue ("hpFreq")->load();
        }

        HalvoraAudioProcessor& owner;
        juce::String seenPreset;
        float seenHpFreq = 0.0f;
    };

    writeNamedPreset ("Loaded", 500.0f);
    LateListener listener (*processor);
    state().addListener (&listener);

    presets().loadPreset ("Loaded");
    // Removed before the listener goes out of scope, so the tree holds no pointer to a destroyed
    // object.
    state().removeListener (&listener);

    EXPECT_EQ (listener.seenPreset, "Loaded");
    EXPECT_NEAR (listener.seenHpFreq, 500.0f, 0.01f);
}

TEST_F (PresetManagerTest, AStateThatLeavesParametersOutKeepsThemInPresetsSavedAfterIt)
{
    // An older or foreign chunk without "hpFreq" and "muted3".
    setParameter ("hpFreq", 777.0f);
    setParameter ("muted3", 0.0f);
    // Copies the state and drops the two PARAM children from the copy, leaving the live state as
    // it was.
    auto restored = state().createCopy();

    for (const auto* id : { "hpFreq", "muted3" })
        restored.removeChild (restored.getChildWithProperty ("id", id), nullptr);

    juce::MemoryBlock chunk;
    // Packs the XML in JUCE's binary chunk format and restores it as a host would.
    juce::AudioProcessor::copyXmlToBinary (*restored.createXml(), chunk);
    processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    // Parameters missing from the chunk keep their values.
    ASSERT_NEAR (parameterValue ("hpFreq"), 777.0f, 0.01f);

    presets().savePreset ("After Restore");
    setParameter ("hpFreq", 20.0f);
    setParameter ("muted3", 1.0f);
    presets().loadPreset ("After Restore");

    // The preset saved after the restore still holds both left-out parameters, so loading it
    // brings back 777 and 0.
    EXPECT_NEAR (parameterValue ("hpFreq"), 777.0f, 0.01f);
    EXPECT_EQ (parameterValue ("muted3"), 0.0f);
}

//==============================================================================
TEST_F (PresetManagerTest, NamesThatAreNotPlainFileNamesChangeNothing)
{
    const juce::String names[] = {
        "../x",
        testHome().getChildFile ("absolute").getFullPathName(),
        "~/x",
        "a/b",
        ".",
        "..",
    };

    setParameter ("hpFreq", 321.0f);
    presets().savePreset ("Kept");

    for (const auto& name : names)
    {
        // Where the name would land if it were taken as a path.
        const auto target = presetFolder().getChildFile (name + ".preset");
        // Creates the parent folders that a path-like name needs, such as the subfolder for "a/b".
        // This also succeeds when the folder already exists.
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (target.replaceWithText (presetXml ("presetName=\"Victim\"", { { "hpFreq", "1234" } })));

        presets().loadPreset (name);
        EXPECT_NEAR (parameterValue ("hpFreq"), 321.0f, 0.01f) << name;

        presets().deletePreset (name);
        EXPECT_TRUE (target.existsAsFile()) << name;

        target.deleteFile();
        presets().savePreset (name);
        EXPECT_FALSE (target.exists()) << name;

        EXPECT_EQ (presets().getCurrentPreset(), "Kept") << name;
    }

    // None of the names left a listed preset behind.
    EXPECT_EQ (presets().getPresetList(), juce::StringArray ("Kept"));
}

//==============================================================================
TEST_F (PresetManagerTest, ABoundNoteStepsThroughPresetsOnceTheMessageLoopRuns)
{
    for (auto [name, hpFreq] : { std::pair { "A", 100.0f }, { "B", 200.0f } })
        writeNamedPreset (name, hpFreq);

    const auto listed = presets().getPresetList();
    ASSERT_EQ (listed.size(), 2);

    // A learned note toggles "nextPreset": every other note-on is a rising edge.
    processor->prepareToPlay (48000.0, 64);
    // Arms learning for the step parameter, so the next note becomes its binding.
    processor->beginMidiLearn ("nextPreset");
    juce::AudioBuffer<float> buffer (64, 64);
    auto processNote = [&] {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
        processor->processBlock (buffer, midi);
    };

    processNote(); // learns the binding
    pumpMessages();
    // The binding is checked only after the message loop has been pumped.
    ASSERT_TRUE (processor->hasMidiMapping ("nextPreset"));

    processNote(); // rises
    EXPECT_EQ (presets().getCurrentPreset(), "") << "the step waits for the message thread";
    // With no current name, the first step lands on list index 0, as in the wrap test.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presets().getCurrentPreset() == listed[0]; }));

    // A learned note flips the parameter, so this note turns it off and causes no step; the
    // following note turns it on and steps to index 1.
    processNote(); // falls: no step
    processNote(); // rises again
    ASSERT_TRUE (pumpMessagesUntil ([&] { return presets().getCurrentPreset() == listed[1]; }));
}

TEST_F (PresetManagerTest, APresetStoringAStepParameterOnLoadsAndStaysCurrent)
{
    // Saved while a bound note had left "nextPreset" or "prevPreset" on.
    writeNamedPreset ("A", 100.0f);
    writeNamedPreset ("C", 300.0f);
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (64, 64);
    juce::MidiBuffer midi;
    int steps = 0;
    // Counts each step the processor asks for. Loading a stored flag must not add to it.
    processor->onPresetStep = [&steps] (PresetStep) { ++steps; };

    struct Case { const char* flag; bool byStep; };
    // Each flag is loaded once by name and once through a step.
    const Case cases[] = { { "nextPreset", false }, { "prevPreset", false }, { "nextPreset", true }, { "prevPreset", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.flag) + (c.byStep ? " by a step" : " by name"));
        writePresetFile ("B", presetXml ("presetName=\"B\"", { { c.flag, "1" } }));
        setParameter ("nextPreset", 0.0f);
        setParameter ("prevPreset", 0.0f);
        // Resets both flags, runs a block and pumps messages, so any step caused by the reset is
        // handled before the counter is zeroed.
        processor->processBlock (buffer, midi);
        pumpMessages();
        steps = 0;

        if (c.byStep)
        {
            const auto list = presets().getPresetList();
            // Makes the entry before "B" current, wrapping around, so the next step lands on "B".
            // Adding size before the modulo keeps the index non-negative. For example, with "B" at
            // 0 of 3 entries, (0 + 3 - 1) % 3 = 2.
            setCurrentPresetName (list[(list.indexOf ("B") + list.size() - 1) % list.size()]);
            presets().loadNextPreset();
        }
        else
        {
            presets().loadPreset ("B");
        }

        ASSERT_EQ (presets().getCurrentPreset(), "B");
        // The stored flag is on after the load.
        ASSERT_EQ (parameterValue (c.flag), 1.0f);

        // Runs several blocks so the audio thread has chances to see the flag, then pumps messages
        // so any step it asked for would be carried out.
        for (int b = 0; b < 3; ++b)
            processor->processBlock (buffer, midi);

        pumpMessages();
        EXPECT_EQ (steps, 0);
        EXPECT_EQ (presets().getCurrentPreset(), "B");
    }
}
