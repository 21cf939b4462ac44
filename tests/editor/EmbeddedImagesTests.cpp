/*
 * Checks the resources compiled into BinaryData against the table of two PNG pictures below. It
 * covers the order of the named lists, lookup by name with its size, misses on near-miss names,
 * and that each blob decodes as an RGBA PNG of the stated size. Every test walks the pictures
 * table, so a new resource needs a new row, in the same order as BinaryData's lists. Lookup by
 * name is expected to match on a hash of the name alone, while the file-name lookup compares whole
 * names.
 */
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One expected resource: its identifier in BinaryData, the file it was made from, the pointer and
// byte count BinaryData declares, and the pixel size the decoded image must have.
struct Picture
{
    const char* resourceName;
    const char* fileName;
    const char* data;
    int size;
    int width, height;
};

// Order matters: the first test compares row i with entry i of both namedResourceList and
// originalFilenames.
const Picture pictures[] = {
    { "logos_png", "logos.png", BinaryData::logos_png, BinaryData::logos_pngSize, 777, 329 },
    { "HalvoraStudioLogo_png",
      "HalvoraStudioLogo.png",
      BinaryData::HalvoraStudioLogo_png,
      BinaryData::HalvoraStudioLogo_pngSize,
      764,
      532 },
};

// Written into size before each lookup, so a lookup that leaves size untouched fails rather than
// passing on a zero already there; misses must write 0 over it.
constexpr int unsetSize = -123;
} // namespace

TEST (EmbeddedImages, ListsBothResourcesInOrderWithTheirFileNames)
{
    ASSERT_EQ (BinaryData::namedResourceListSize, static_cast<int> (std::size (pictures)));

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (i);
        const auto index = static_cast<size_t> (i);
        EXPECT_STREQ (BinaryData::namedResourceList[index], pictures[index].resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[index], pictures[index].fileName);
    }
}

TEST (EmbeddedImages, FindsEachResourceByNameWithItsDeclaredSize)
{
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.resourceName);
        int size = unsetSize;
        EXPECT_EQ (BinaryData::getNamedResource (picture.resourceName, size), picture.data);
        EXPECT_EQ (size, picture.size);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (picture.resourceName), picture.fileName);
    }
}

TEST (EmbeddedImages, UnknownNamesFindNothing)
{
    // Each is close to a real identifier but is not one: the file names with their dot, a
    // different case, a trailing space, plus null and the empty string.
    const char* const unknownNames[] = { nullptr, "", "logos.png", "HalvoraStudioLogo.png", "logos_PNG", "logos_png " };

    for (const auto* name : unknownNames)
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        int size = unsetSize;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);

        // The file-name lookup is asked only about the non-null names.
        if (name != nullptr)
        {
            EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
        }
    }
}

TEST (EmbeddedImages, LookupByBytesMatchesOnTheNamesHashAlone)
{
    // Raising one byte by 1 and lowering the next by 31 keeps the hash h = 31 h + byte.
    const char* sameHashAsLogos = "mPgos_png";
    // With h = 31h + byte, 31 × ('l' + 1) + ('o' − 31) equals 31 × 'l' + 'o', so 'mPgos_png'
    // hashes like 'logos_png'; this assertion checks the lowered byte really is 'P'.
    ASSERT_EQ ('o' - 31, 'P');

    int size = unsetSize;
    EXPECT_EQ (BinaryData::getNamedResource (sameHashAsLogos, size), BinaryData::logos_png);
    EXPECT_EQ (size, BinaryData::logos_pngSize);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (sameHashAsLogos), nullptr)
        << "file names are found by the whole name";
}

TEST (EmbeddedImages, EachIsAnRgbaPngOfItsPictureSize)
{
    static const unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // From the PNG layout: the 8-byte signature, then the IHDR chunk's 4-byte length, 4-byte type,
    // 4-byte width and 4-byte height put bit depth at 24 and colour type at 25; colour type 6 is
    // truecolour with alpha.
    constexpr size_t bitDepthOffset = 24, colourTypeOffset = 25;
    constexpr unsigned char eightBits = 8, rgbWithAlpha = 6;

    for (const auto& picture : pictures)
    {
        SCOPED_TRACE (picture.resourceName);
        // Ensures both header offsets lie inside the blob before they are read.
        ASSERT_GT (picture.size, static_cast<int> (colourTypeOffset));
        const auto* bytes = reinterpret_cast<const unsigned char*> (picture.data);

        EXPECT_EQ (std::memcmp (bytes, pngSignature, sizeof (pngSignature)), 0);
        EXPECT_EQ (bytes[bitDepthOffset], eightBits);
        EXPECT_EQ (bytes[colourTypeOffset], rgbWithAlpha);

        // Decoding through JUCE checks more than the header bytes: the data must be whole, and its
        // dimensions must match the table.
        const auto image = juce::ImageFileFormat::loadFrom (picture.data, static_cast<size_t> (picture.size));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), picture.width);
        EXPECT_EQ (image.getHeight(), picture.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}
