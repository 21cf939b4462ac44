#include "Service/XmlTextChecks.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (XmlTextChecks, AcceptsOnlyWellFormedSequencesUpToTheEnd)
{
    struct Case
    {
        const char* text;
        bool wellFormed;
    };

    const Case cases[] = {
        { "", true },
        { "plain <xml/>", true },
        { "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8", true }, // 2, 3 and 4 bytes
        { "\xc7\xc7", false },                            // a lead where a continuation belongs
        { "\x80", false },                                // a continuation without a lead
        { "\xc0\xaf", false },                            // overlong
        { "\xe0\x80\xaf", false },                        // overlong
        { "\xf0\x80\x80\xaf", false },                    // overlong
        { "\xed\xa0\x80", false },                        // a surrogate
        { "\xf4\x90\x80\x80", false },                    // beyond U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "abc\xe2\x82", false },                         // cut short by the end
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::isWellFormedUtf8 (c.text, std::strlen (c.text)), c.wellFormed) << c.text;
}

TEST (XmlTextChecks, StopsAtTheFirstZeroByteOrTheGivenLength)
{
    const char afterZero[] = "ok\0\xff";
    EXPECT_TRUE (Service::isWellFormedUtf8 (afterZero, sizeof (afterZero)));

    const char cutLead[] = "ok\xe2\x82\xac";
    EXPECT_TRUE (Service::isWellFormedUtf8 (cutLead, 2));
    EXPECT_FALSE (Service::isWellFormedUtf8 (cutLead, 4)) << "the sequence needs the byte past the length";
}

TEST (XmlTextChecks, RefuseEveryProcessingInstructionButALeadingDeclaration)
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
        { "<?xml version=\"1.0\"", true },          // unterminated: the parser gives up on it
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::isSafeToParseAsXml (c.text, std::strlen (c.text)), c.accepted) << c.text;
}
