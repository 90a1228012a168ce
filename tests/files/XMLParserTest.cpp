/*
 * Checks the pull parser by turning everything it reads into one line of text and comparing that
 * with the expected line. Describe prints one item, Trace loops over ReadItem until it returns
 * false and adds how the reading ended, and TraceText does this for a text in memory. The
 * remaining tests feed the same parser from disk files in several encodings and from a mounted
 * archive, and check the entity decoders directly. A change to the notation in Describe or Trace
 * changes the expected strings throughout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/TempFolder.h"
#include "files/PakInterface.h"
#include "files/PakWriter.h"
#include "files/XMLParser.h"

using Vrim::XmlItem;
using Vrim::XMLParser;

namespace {

// Each kind of item gets its own notation, so a wrong type shows up in the trace even when the
// value is right.
std::string Describe(const XmlItem& item) {
    switch (item.mType) {
    case Vrim::XmlItemStart: {
        std::string out = "<" + item.mValue;
        // Names come from the order list and values from the map. A name stored twice is therefore
        // printed twice with its last value: "<a x=1 x=2>" gives "x=2 x=2".
        for (const std::string& name : item.mAttributeOrder)
            out += " " + name + "=" + item.mAttributes.at(name);
        return out + ">";
    }
    case Vrim::XmlItemEnd:
        return "</" + item.mValue + ">";
    case Vrim::XmlItemText:
        return "'" + item.mValue + "'";
    case Vrim::XmlItemInstruction:
        return "?" + item.mValue + "[" + item.mInstruction + "]";
    case Vrim::XmlItemComment:
        return "!--[" + item.mInstruction + "]";
    default:
        return "none";
    }
}

// Every item in order, then "| end" or "| <error> @<line>".
std::string Trace(XMLParser& parser) {
    std::string out;
    XmlItem item;
    while (parser.ReadItem(&item))
        out += Describe(item) + " ";
    // ReadItem returns false both at the end and on an error; only HasFailed tells them apart.
    if (parser.HasFailed())
        return out + "| " + parser.GetErrorMessage() + " @" + std::to_string(parser.GetCurrentLineNum());
    return out + "| end";
}

std::string TraceText(const std::string& text, bool keepComments = false) {
    XMLParser parser;
    // Set before the first item is read, since it decides whether comments are returned or
    // skipped.
    parser.mKeepComments = keepComments;
    parser.SetSourceText(text);
    return Trace(parser);
}

}  // namespace

// An element still open when the text runs out is no error, so "<a x= w>" ends in "| end".
// Unfinished text or an unfinished tag is one, as in "<a>text" and "<a". Items read before an
// error still appear in front of it. Lines count from 1: three line feeds precede the wrong end
// tag in "<a>\n\n<b>\n</c>", so it is reported at 4.
TEST(XMLParser, QuirksAndErrorsTable) {
    struct Case {
        const char* text;
        const char* trace;
    } cases[] = {
        // Empty elements in their three spellings.
        {"<a />", "<a> </a> | end"},
        {"<a/>", "<a> </a> | end"},
        {"<a x=1/>", "<a x=1 x=1> </a> | end"},  // stored again without the '/'
        {"<a x=\"1\" />", "<a x=1> </a> | end"},
        {"<a x=\"1\"/>", "<a x=1 x=1> </a> | end"},
        {"<a b=\"x/\">", "<a b=x b=x> </a> | end"},  // even a quoted one
        // A flag attribute right before "/>" keeps its name and an empty value.
        {"<a f/>", "<a f=> </a> | end"},
        {"<r><a x=\"1\" f/><b/></r>", "<r> <a x=1 f=> </a> <b> </b> </r> | end"},
        // Attributes.
        {"<a x = \"v\" y=\"\" z>", "<a x=v y= z=> | end"},
        {"<a x= w>", "<a x=w> | end"},
        {"<a x=\"p=q\" e=\"&lt;\" n=\"&#60;\">", "<a x=pq e=< n=<> | end"},
        {"<a t=\"&#9;&#x41;&#233;&#8364;\">", "<a t=\tA\xE9?> | end"},  // '?': not 8-bit
        {"<a x=\"1>2 </a>\">", "<a x=1>2 </a>> | end"},
        {"<a x=1 x=2>", "<a x=2 x=2> | end"},
        {"<a=b>", "<a=b> | end"},
        // Text and entities.
        {"<r>  two   words\n  here </r>", "<r> 'two words here' </r> | end"},
        {"<a>x &amp; y &bogus; &nope &quot;&apos;&gt;&nbsp;&cr;</a>", "<a> 'x & y & &'> \n' </a> | end"},
        {"<a>say \"a <b>\" ok</a>", "<a> 'say \"a <b>\" ok' </a> | end"},
        {"<a>\t</a>", "<a> </a> | end"},
        {"<a>x&#9;y &#x9; z&#10;</a>", "<a> 'x\ty \t z\n' </a> | end"},  // kept, not white space
        // Comments and instructions.
        {"<a><!-- c --></a>", "<a> </a> | end"},
        {"<!--x-->", "<!--x--> | end"},
        {"<?xml version=\"1.0\"?><a/>", "?xml[ version=\"1.0\"] <a> </a> | end"},
        // Ends and errors.
        {"<a></a>  \n ", "<a> </a> | end"},
        {"<a>text", "<a> | Unexpected End of File @1"},
        {"<a", "| Unexpected End of File @1"},
        {"<a><b></a>", "<a> <b> | End 'a' Doesn't Match Start 'b' @1"},
        {"</a>", "| Unexpected End @1"},
        {"<a>\x01</a>", "<a> | Illegal Character @1"},
        {"a > b", "| Unexpected '>' @1"},
        {"<a <b>", "| Unexpected '<' @1"},
        {"<a>\n\n<b>\n</c>", "<a> <b> | End 'c' Doesn't Match Start 'b' @4"},
        {"", "| end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceText(c.text), c.trace) << c.text;
}

TEST(XMLParser, CommentsAreKeptOnRequest) {
    // The inner "--" does not close the comment, only "-->" does. The blank after the opening is
    // dropped and the one before the end is kept.
    EXPECT_EQ(TraceText("<a><!-- c -- d --></a>", true), "<a> !--[c -- d ] </a> | end");
}

// A start item carries the tags around it, without its own name; an end item still includes its
// own. So the start of b reports "a", while its text and its end report "a/b".
TEST(XMLParser, SectionsNameTheOpenTags) {
    XMLParser parser;
    parser.SetSourceText("<a><b>t</b></a>");
    std::vector<std::string> sections;
    XmlItem item;
    while (parser.ReadItem(&item))
        sections.push_back(item.mSection);
    EXPECT_EQ(sections, (std::vector<std::string>{"", "a", "a/b", "a/b", "a"}));
}

TEST(XMLParser, EncodingsReadTheSame) {
    TempFolder folder;
    // Attribute and text hold e-acute; narrowing must keep it (Latin-1, not the C locale).
    const std::string latin = "<a x=\"\xE9\">\r\n\xE9t\xE9\r\n</a>";
    std::string utf8;
    // The bytes must be unsigned: as a signed char 0xE9 would be negative and pass the test for
    // ASCII. It becomes 0xC3 0xA9, from 0xC0 | 3 and 0x80 | 0x29.
    for (unsigned char c : latin) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // Both UTF-16 forms start with their byte order mark; the loop then adds a zero byte after or
    // before each character, as Latin-1 codes equal the first 256 of Unicode.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (unsigned char c : latin) {
        le += static_cast<char>(c);
        le += '\0';
        be += '\0';
        be += static_cast<char>(c);
    }
    const std::string want = "<a x=\xE9> '\xE9t\xE9' </a> | end";
    // Only the plain Latin-1 file has no mark, so it also covers the reading of unmarked 8-bit
    // text.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"latin.xml", latin}, {"bom8.xml", "\xEF\xBB\xBF" + utf8}, {"le.xml", le}, {"be.xml", be}}) {
        XMLParser parser;
        ASSERT_TRUE(parser.OpenSourceFile(folder.Write(name, bytes))) << name;
        EXPECT_EQ(Trace(parser), want) << name;
        EXPECT_EQ(parser.GetCurrentLineNum(), 3) << name;
        EXPECT_EQ(parser.GetSourceName(), folder / name);
    }

    // UTF-8 errors: an over-long form, a stray continuation byte, a sequence cut by the end.
    for (const char* bad : {"<a>\xC0\x80</a>", "<a>\x80</a>", "<a>\xE0\x9F\xBF</a>", "<a>\xE2\x82"}) {
        XMLParser parser;
        // The mark in front selects UTF-8; without it these bytes would be read as Latin-1
        // characters.
        ASSERT_TRUE(parser.OpenSourceFile(folder.Write("bad.xml", std::string("\xEF\xBB\xBF") + bad)));
        EXPECT_EQ(Trace(parser), "<a> | Illegal Character @1") << bad;
    }
}

TEST(XMLParser, ReadsArchiveEntriesThroughTheDataFileLayer) {
    TempFolder folder;
    PakInterface pak;
    // The shared interface is a plain pointer to this local object, so the previous one is kept
    // and put back before the object goes away.
    PakInterfaceBase* previous = SetSharedPakInterface(&pak);
    std::string text = "\xEF\xBB\xBF<a>\r\n<b c=\"d\"/>\r\n</a>\r\n";
    std::string error;
    ASSERT_TRUE(WritePakFile(folder / "x.pak", {{"properties\\x.xml", {text.begin(), text.end()}, 0}}, error));
    ASSERT_TRUE(pak.MountPakFile(folder / "x.pak"));
    XMLParser parser;
    // The entry is stored as "properties\\x.xml"; the lookup must ignore both the case and the
    // kind of slash.
    ASSERT_TRUE(parser.OpenSourceFile("Properties/X.xml"));
    EXPECT_EQ(Trace(parser), "<a> <b c=d c=d> </b> </a> | end");
    EXPECT_EQ(parser.GetCurrentLineNum(), 4);
    SetSharedPakInterface(previous);
}

TEST(XMLParser, MissingFile) {
    XMLParser parser;
    EXPECT_FALSE(parser.OpenSourceFile("no/such/file.xml"));
    EXPECT_TRUE(parser.HasFailed());
    EXPECT_EQ(parser.GetErrorMessage(), "Unable to open file no/such/file.xml");
    // No line was ever begun, so the number stays at 0, and reading after the failed opening just
    // returns false.
    EXPECT_EQ(parser.GetCurrentLineNum(), 0);
    XmlItem item;
    EXPECT_FALSE(parser.ReadItem(&item));
}

TEST(XMLParser, EntityDecoding) {
    // Names match in any case. The result is not decoded again, so "&amp;amp;" gives "&amp;". An
    // empty name leaves a single '&', and an '&' with no semicolon after it is kept with its text.
    EXPECT_EQ(Vrim::DecodeXmlEntities("&lt;&LT;&amp;amp;&;a&b"), "<&&amp;&a&b");
    EXPECT_EQ(Vrim::DecodeXmlEntitiesW(L"&gt;\u0100&x;"), L">\u0100&");
    // Numeric references, decimal and hexadecimal; malformed ones and those naming no
    // character stay a single '&' like any unknown name.
    struct Case {
        const char* text;
        // Characters above 0xFF cannot be held in one byte and turn into '?'.
        const char* narrow;
        // The wide form keeps U+0100 and U+20AC, but U+1F600, which needs more than 16 bits, is
        // '?' here as well.
        const wchar_t* wide;
    } cases[] = {
        {"&#9;", "\t", L"\t"},
        {"a&#60;b&#x3c;c&#x3C;", "a<b<c<", L"a<b<c<"},
        {"&#0065;&#xe9;", "A\xE9", L"A\u00E9"},
        {"&#256;&#x20AC;", "??", L"\u0100\u20AC"},
        {"&#x1F600;", "?", L"?"},
        {"&#;&#x;&#X41;&#12a;&#-1;&# 9;", "&&&&&&", L"&&&&&&"},
        {"&#0;&#xD800;&#1114112;&#99999999999;", "&&&&", L"&&&&"},
        {"&#38;lt;", "&lt;", L"&lt;"},  // decoded once
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vrim::DecodeXmlEntities(c.text), c.narrow) << c.text;
        // Copying byte by byte is enough to widen these texts, because all of them are plain
        // ASCII.
        std::wstring wide(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(Vrim::DecodeXmlEntitiesW(wide), c.wide) << c.text;
    }
}
