#pragma once

// State chunks and preset files come from hosts' projects and from disk, and JUCE's
// XML parser fails on some texts: these checks refuse them before it sees them.
// Each looks at the text up to its first zero byte or maxBytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Service
{
/** Whether the text is well-formed UTF-8. JUCE's own check lets malformed sequences
    through, on which its parser then reads past the end of the text. */
inline bool isWellFormedUtf8 (const char* text, size_t maxBytes)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text);

    for (size_t i = 0; i < maxBytes && bytes[i] != 0;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const int extraBytes = lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : lead <= 0xf4 ? 3 : -1;

        if (extraBytes < 0 || i + static_cast<size_t> (extraBytes) >= maxBytes)
            return false;

        auto codePoint = static_cast<uint32_t> (lead & (0x3f >> extraBytes));

        for (int k = 1; k <= extraBytes; ++k)
        {
            const auto next = bytes[i + static_cast<size_t> (k)];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        constexpr uint32_t smallestOfLength[] = { 0, 0x80, 0x800, 0x10000 };
        const bool isSurrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;

        if (codePoint < smallestOfLength[extraBytes] || isSurrogate || codePoint > 0x10ffff)
            return false;

        i += static_cast<size_t> (extraBytes) + 1;
    }

    return true;
}

/** Whether the text has no processing instruction ("<?") but a leading XML
    declaration. JUCE's parser loops for ever on one that text follows inside an
    element; the plug-in never writes one. */
inline bool hasOnlyALeadingXmlDeclaration (const char* text, size_t maxBytes)
{
    std::string_view view (text, maxBytes);
    view = view.substr (0, view.find ('\0'));

    constexpr std::string_view byteOrderMark { "\xef\xbb\xbf" }, whitespace { " \t\r\n" };

    if (view.substr (0, byteOrderMark.size()) == byteOrderMark)
        view.remove_prefix (byteOrderMark.size());

    if (const auto start = view.find_first_not_of (whitespace); start != std::string_view::npos && view.substr (start, 5) == "<?xml")
        view.remove_prefix (std::min (view.size(), view.find ("?>", start)));

    return view.find ("<?") == std::string_view::npos;
}

/** Whether the text may be handed to JUCE's XML parser. */
inline bool isSafeToParseAsXml (const char* text, size_t maxBytes)
{
    return isWellFormedUtf8 (text, maxBytes) && hasOnlyALeadingXmlDeclaration (text, maxBytes);
}
} // namespace Service
