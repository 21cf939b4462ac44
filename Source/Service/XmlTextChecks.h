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

        const int extraBytes = lead < 0xc2 ? -1 : lead < 0xe0 ? 1
                                              : lead < 0xf0   ? 2
                                              : lead <= 0xf4  ? 3
                                                              : -1;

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

/** Whether the text's markup is of the plain kind that the plug-in writes: elements
    nested at most maxDepth deep, comments, CDATA, and no processing instruction
    ("<?") but a leading XML declaration, no DOCTYPE or other declaration. JUCE's
    parser loops for ever on a processing instruction that text follows inside an
    element, recurses once per level of nesting until the stack runs out, and
    expands the entities that a DOCTYPE defines. */
inline bool hasOnlyPlainMarkup (const char* text, size_t maxBytes, int maxDepth = 64)
{
    std::string_view view (text, maxBytes);
    view = view.substr (0, view.find ('\0'));

    constexpr std::string_view byteOrderMark { "\xef\xbb\xbf" }, whitespace { " \t\r\n" };

    if (view.substr (0, byteOrderMark.size()) == byteOrderMark)
        view.remove_prefix (byteOrderMark.size());

    if (const auto start = view.find_first_not_of (whitespace); start != std::string_view::npos && view.substr (start, 5) == "<?xml")
        view.remove_prefix (std::min (view.size(), view.find ("?>", start)));

    // '<' never stands inside a value, so these need no regard for quotes.
    if (view.find ("<?") != std::string_view::npos)
        return false;

    for (auto i = view.find ("<!"); i != std::string_view::npos; i = view.find ("<!", i + 2))
        if (view.substr (i, 4) != "<!--" && view.substr (i, 9) != "<![CDATA[")
            return false;

    int depth = 0;

    for (auto i = view.find ('<'); i < view.size(); i = view.find ('<', i))
    {
        const auto markup = view.substr (i);
        const auto endMarker = markup.substr (0, 4) == "<!--"        ? std::string_view ("-->")
                               : markup.substr (0, 9) == "<![CDATA[" ? std::string_view ("]]>")
                                                                     : std::string_view();

        if (! endMarker.empty())
        {
            const auto end = view.find (endMarker, i + 4);
            i = end == std::string_view::npos ? view.size() : end + endMarker.size();
            continue;
        }

        if (markup.substr (0, 2) == "</")
        {
            --depth;
            ++i;
            continue;
        }

        // An opening tag ends at the first '>' outside its quoted values.
        char quote = 0;
        auto end = i + 1;

        for (; end < view.size(); ++end)
        {
            const auto c = view[end];

            if (quote != 0)
                quote = (c == quote) ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }

        if (view[end - 1] != '/' && ++depth > maxDepth)
            return false;

        i = end;
    }

    return true;
}

/** Whether JUCE's number parser can read the text as a number: it adds up an exponent's
    digits in an int, which a long enough exponent ("1e99999999999") overflows. */
inline bool hasReadableExponents (const char* text, size_t maxBytes)
{
    constexpr int maxExponentDigits = 8;
    const std::string_view view (text, std::min (maxBytes, std::string_view (text).size()));

    for (auto i = view.find_first_of ("eE"); i != std::string_view::npos; i = view.find_first_of ("eE", i + 1))
    {
        auto digit = i + 1;

        if (digit < view.size() && (view[digit] == '+' || view[digit] == '-'))
            ++digit;

        while (digit < view.size() && view[digit] == '0')
            ++digit;

        int significantDigits = 0;

        for (; digit < view.size() && view[digit] >= '0' && view[digit] <= '9'; ++digit)
            if (++significantDigits > maxExponentDigits)
                return false;
    }

    return true;
}

/** Whether the text may be handed to JUCE's XML parser. */
inline bool isSafeToParseAsXml (const char* text, size_t maxBytes)
{
    return isWellFormedUtf8 (text, maxBytes) && hasOnlyPlainMarkup (text, maxBytes);
}
} // namespace Service
