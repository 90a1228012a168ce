#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "files/PakInterface.h"
#include "files/PakWriter.h"
#include "files/TinyXmlLoader.h"

TEST(TinyXmlLoader, LoadsThroughTheDataFileLayer) {
    TempFolder folder;
    PakInterface pak;
    PakInterfaceBase* previous = SetSharedPakInterface(&pak);
    std::string music = "<music>\r\n<track name=\"a\"\r\n file=\"b\"/>\r<track name=\"c\"/>\n</music>";
    std::string error;
    ASSERT_TRUE(WritePakFile(folder / "p.pak", {{"properties\\music.xml", {music.begin(), music.end()}, 0},
                                                 {"properties\\empty.xml", {}, 0},
                                                 {"properties\\broken.xml", {'<', 'a', '>'}, 0}},
                             error));
    ASSERT_TRUE(pak.MountPakFile(folder / "p.pak"));

    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlDocument(doc, "properties\\music.xml")) << doc.ErrorDesc();
    EXPECT_EQ(std::string(doc.Value()), "properties\\music.xml");
    TiXmlElement* track = doc.FirstChildElement("music")->FirstChildElement("track");
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->Attribute("file"), "b");
    // Line ends are normalised before parsing, so rows count CR LF, CR and LF alike.
    EXPECT_EQ(track->Row(), 2);
    EXPECT_EQ(track->NextSiblingElement("track")->Row(), 4);

    TiXmlDocument missing;
    EXPECT_FALSE(LoadXmlDocument(missing, "properties\\none.xml"));
    EXPECT_EQ(missing.ErrorId(), TiXmlBase::TIXML_ERROR_OPENING_FILE);
    TiXmlDocument empty;
    EXPECT_FALSE(LoadXmlDocument(empty, "properties\\empty.xml"));
    EXPECT_EQ(empty.ErrorId(), TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY);
    TiXmlDocument broken;
    EXPECT_FALSE(LoadXmlDocument(broken, "properties\\broken.xml"));
    EXPECT_TRUE(broken.Error());

    // A second load replaces what the first one read.
    ASSERT_TRUE(LoadXmlDocument(doc, "properties\\music.xml"));
    int count = 0;
    for (TiXmlNode* n = doc.FirstChild(); n; n = n->NextSibling())
        ++count;
    EXPECT_EQ(count, 1);
    SetSharedPakInterface(previous);
}

// The parser steps over a whole UTF-8 sequence on its lead byte, also when the text ends inside it,
// and then reads on from where it landed: the loader's zeros after the text stop it there, for
// every encoding it passes. Longer texts live on the heap, where a sanitizer sees a step outside.
TEST(TinyXmlLoader, TextEndingInsideAUtf8SequenceIsReadInBounds) {
    TempFolder folder;
    PakInterface pak;
    PakInterfaceBase* previous = SetSharedPakInterface(&pak);
    const std::string particles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<particles>\n  <image_id value=\"X\"/>\n  ";
    std::vector<std::pair<std::string, std::string>> cases = {
        {"name.xml", "<a\xF0"},
        {"attr.xml", "<a b\xF0"},
        {"value.xml", "<a b='\xF0"},
        {"text.xml", "<a>\xF0"},
        {"bom.xml", "\xEF\xBB\xBF<\xF4"},
        {"emission.xml", particles + "<emission\xDBv\xDB"},
        {"bom_emission.xml", "\xEF\xBB\xBF<particles>\n  <emission\xDBv\xDB"},
        {"quoted.xml", particles + "<emission value='\xDBv\xDB"},
        {"double.xml", particles + "<emission value=\"1\xDBv\xDB"},
        {"content.xml", particles + "<emission>\xDBv\xDB"},
        {"comment.xml", particles + "<!-- \xDBv\xDB"},
        {"end_tag.xml", particles + "<emission></emission\xDBv\xF0"},
    };
    std::vector<PakSourceEntry> entries;
    for (auto& [name, text] : cases)
        entries.push_back({name, {text.begin(), text.end()}, 0});
    std::string error;
    ASSERT_TRUE(WritePakFile(folder / "u.pak", entries, error)) << error;
    ASSERT_TRUE(pak.MountPakFile(folder / "u.pak"));
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
        for (auto& [name, text] : cases) {
            TiXmlDocument doc;
            EXPECT_FALSE(LoadXmlDocument(doc, name, encoding)) << name << " in encoding " << encoding;
        }
    }
    SetSharedPakInterface(previous);
}

// Past the end of a text whose line ends were folded lies the rest of the loader's buffer: the
// parser stops at the zeros after the text, so what it keeps of a cut sequence is what the file
// holds, with nothing read from beyond.
TEST(TinyXmlLoader, NothingIsReadFromBeyondTheText) {
    TempFolder folder;
    PakInterface pak;
    PakInterfaceBase* previous = SetSharedPakInterface(&pak);
    std::string text;
    for (int i = 0; i < 64; ++i)
        text += "\r\n";
    text += "<a>x\xDB";
    std::string error;
    ASSERT_TRUE(WritePakFile(folder / "t.pak", {{"cut.xml", {text.begin(), text.end()}, 0}}, error)) << error;
    ASSERT_TRUE(pak.MountPakFile(folder / "t.pak"));
    TiXmlDocument doc;
    EXPECT_FALSE(LoadXmlDocument(doc, "cut.xml", TIXML_ENCODING_UTF8));
    const TiXmlElement* a = doc.FirstChildElement("a");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->FirstChild(), nullptr);
    const std::string value = a->FirstChild()->ValueStr();
    EXPECT_EQ(value.substr(0, 2), "x\xDB");
    EXPECT_LE(value.size(), 3u) << "read past the text";  // the sequence's length, cut at the text's end
    SetSharedPakInterface(previous);
}
