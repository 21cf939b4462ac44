/*
 * Tests the three text checks in Service: well-formed UTF-8, markup plain enough to hand to the
 * XML parser (including a nesting-depth limit), and exponents short enough for the number parser.
 * Each check takes a pointer and an explicit length and returns a boolean. Most tests run a table
 * of literal texts and stream the failing text into the expectation's message. The checks share no
 * state, so the tests may run in any order.
 */
#include "Service/XmlTextChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST (XmlTextChecks, AcceptsOnlyWellFormedSequencesUpToTheEnd)
{
    struct Case
    {
        const char* text;
        bool wellFormed;
    };

    // The lengths come from strlen, so no text in this table can hold a zero byte; the next test
    // covers that case.
    const Case cases[] = {
        { "", true },
        { "plain <xml/>", true },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8", true }, // 2, 3 and 4 bytes
        { "\xc7\xc7", false }, // a lead where a continuation belongs
        { "\x80", false }, // a continuation without a lead
        { "\xc0\xaf", false }, // overlong
        { "\xe0\x80\xaf", false }, // overlong
        { "\xf0\x80\x80\xaf", false }, // overlong
        { "\xed\xa0\x80", false }, // a surrogate
        { "\xf4\x90\x80\x80", false }, // beyond U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "abc\xe2\x82", false }, // cut short by the end
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::isWellFormedUtf8 (c.text, std::strlen (c.text)), c.wellFormed) << c.text;
}

TEST (XmlTextChecks, StopsAtTheFirstZeroByteOrTheGivenLength)
{
    // sizeof gives 5 here, the embedded zero and the terminator included, so the length reaches
    // the byte after the zero; the expectation holds only if the scan ends at the first zero.
    const char afterZero[] = "ok\0\xff";
    EXPECT_TRUE (Service::isWellFormedUtf8 (afterZero, sizeof (afterZero)));

    const char cutLead[] = "ok\xe2\x82\xac";
    // A length of 2 covers just "ok", so the three-byte sequence after it is never read.
    EXPECT_TRUE (Service::isWellFormedUtf8 (cutLead, 2));
    EXPECT_FALSE (Service::isWellFormedUtf8 (cutLead, 4)) << "the sequence needs the byte past the length";
}

TEST (XmlTextChecks, AcceptOnlyThePlainMarkupThePluginWrites)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };

    const Case cases[] = {
        { "<Parameters/>", true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Parameters/>", true },
        { "\xef\xbb\xbf  <?xml version=\"1.0\"?><Parameters/>", true },
        { "<Parameters a=\"?\">x ? y</Parameters>", true },
        { "<Parameters><?p?>x</Parameters>", false }, // JUCE's parser never returns from this
        { "<?xml version=\"1.0\"?><Parameters><?p?></Parameters>", false },
        { "<Parameters/><?xml version=\"1.0\"?>", false },
        { "<?xml version=\"1.0\"", true }, // unterminated: the parser gives up on it
        { "<Parameters><!-- a > b --><![CDATA[<a><a>]]></Parameters>", true },
        { "<Parameters><!-- <?p?> --></Parameters>", false },
        { "<Parameters><PARAinf\"/><?xml version=\"1.0\"?>x</Parameters>", false }, // a stray quote hides nothing
        { "<!DOCTYPE p [<!ENTITY e \"<a/>\">]><Parameters>&e;</Parameters>", false },
        { "<Parameters><MidiMappings><Mapping a=\"/>\"/></MidiMappings></Parameters>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::isSafeToParseAsXml (c.text, std::strlen (c.text)), c.accepted) << c.text;
}

TEST (XmlTextChecks, RefuseNestingDeeperThanTheLimit)
{
    // Each opening tag is repeated without a close, so the nesting depth equals the count for tags
    // that are not self-closing.
    auto nested = [] (int depth, const char* opening)
    {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += opening;
        return text;
    };

    // 64 levels pass and 65 fail, which puts the limit at 64; the lengths given exceed the texts
    // (192 and 195 bytes), so the zero terminator ends them.
    EXPECT_TRUE (Service::hasOnlyPlainMarkup (nested (64, "<a>").c_str(), 1000));
    EXPECT_FALSE (Service::hasOnlyPlainMarkup (nested (65, "<a>").c_str(), 1000));
    EXPECT_TRUE (Service::hasOnlyPlainMarkup (nested (500, "<a/>").c_str(), 5000)) << "empty elements do not nest";
    // Each opening is 10 bytes, so 65 of them make 650, well inside the given length.
    EXPECT_FALSE (Service::hasOnlyPlainMarkup (nested (65, "<a x=\"/>\">").c_str(), 5000)) << "a \"/>\" inside a value closes nothing";
}

TEST (XmlTextChecks, RefusesExponentsTooLongForTheNumberParser)
{
    struct Case
    {
        const char* text;
        bool readable;
    };

    const Case cases[] = {
        { "0.5", true },
        { "1e308", true },
        { "-2.5E-12345678", true },
        { "1e000000000000000007", true }, // leading zeros do not count
        { "1e123456789", false },
        { "-1E+99999999999", false },
        { "selected", true }, // an "e" without digits
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::hasReadableExponents (c.text, std::strlen (c.text)), c.readable) << c.text;
}
