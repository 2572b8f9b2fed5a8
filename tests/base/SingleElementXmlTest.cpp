/*
 * Checks which texts count as a single element carrying only attributes, first on handwritten good
 * and broken input, then on what JUCE itself writes. An XML declaration and surrounding white
 * space may accompany the element; child elements, text, comments and a second element may not.
 */
#include "base/SingleElementXml.h"

#include <gtest/gtest.h>

TEST (SingleElementXml, TakesOneElementOfAttributesAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PREFERENCES uiLightMode=\"1\" uiZoom=\"1.5\"/>\n", true },
        { "<PREFERENCES/>", true },
        { "  <PREFERENCES a='1' b = \"x y\" ></PREFERENCES >\n", true },
        { "<PREFERENCES a=\"&lt;\"/>", true },
        { "", false },
        { "<?xml version=\"1.0\"?>", false },
        { "<PREFERENCES a=\"1\">text</PREFERENCES>", false },
        { "<PREFERENCES><CHILD/></PREFERENCES>", false },
        { "<PREFERENCES/><PREFERENCES/>", false },
        { "<PREFERENCES></OTHER>", false },
        { "<PREFERENCES a=1/>", false },
        { "<PREFERENCES a=\"<\"/>", false },
        { "<PREFERENCES a=\"1/>", false },
        { "<PREFERENCES a", false },
        { "<PREFERENCES a=", false },
        { "<PREFERENCES", false },
        { "<PREFERENCES/", false },
        { "<PREFERENCES/> trailing", false },
        { "<!-- note --><PREFERENCES/>", false },
        { "<?xml <PREFERENCES/>?>", false },
        { "<?>", false },
        { "<?><PREFERENCES/>", false },
        { "<?" "?><PREFERENCES/>", true },
        { "<1.o=\"0\"/>", false },
        { "<gh>Mod(<1.o=\"0\" uiS\xc4\xafVN<?1V<N?>Mod(<1.0\"<P\n> e\nRE%%\nRE%%%%%%%FERoENCE", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SingleElementXml::isSingleAttributeOnlyElement (juce::String::fromUTF8 (c.text)), c.accepted)
            << c.text;
}

TEST (SingleElementXml, TakesWhatJuceWritesForAnElementOfAttributes)
{
    juce::XmlElement element ("PREFERENCES");
    element.setAttribute ("uiLightMode", 1);
    // Quotes, angle brackets and the ampersand force toString to write entities, which the check
    // has to accept inside a value.
    element.setAttribute ("updateSeen", "1.0.7 \"quoted\" <and> &");
    EXPECT_TRUE (SingleElementXml::isSingleAttributeOnlyElement (element.toString()));
}
