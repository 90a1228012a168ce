/*
 * Feeds command texts and small descriptor files to a DescParser and compares what comes out as
 * text, using ElementToText for the element trees. RecordingParser sits in the place of a real
 * command set: it passes Define on to the base class, fails on request and notes the rest, so a
 * test can see what ran, in what order, and which error was reported for which line. Defines and
 * errors stay in a parser, so the table tests build a new one for each case. The value tests
 * tokenize a list first and then convert its elements one by one.
 */
#include "graphics/DescParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <fstream>
#include <strings.h>

using namespace Vrim;

namespace {

// Runs Define, fails on "Fail" and records every other command as text.
class RecordingParser : public DescParser {
public:
    // Define is matched without regard to case, as the parser's names are, while Fail must match
    // exactly. Returning false, as ReportError does here, is what makes the parser give up on the
    // text or file.
    bool ExecuteCommand(ListDataElement& command) override
    {
        const std::string name = ElementToText(command[0]);
        if (strcasecmp(name.c_str(), "Define") == 0)
            return ExecuteDefine(command);
        if (name == "Fail")
            return ReportError("Failed here");
        executed.push_back(ElementToText(command));
        return true;
    }
    // The current line and command are copied at the moment of the report, because they describe
    // the command under way and are reset once a file has been read.
    bool ReportError(const std::string& text) override
    {
        errorLine = mCurrentLine;
        errorCommand = mCurrentCommand;
        ++errorCount;
        return DescParser::ReportError(text);
    }

    std::vector<std::string> executed;
    int errorLine = -1;
    std::string errorCommand;
    int errorCount = 0;
};

SingleDataElement Token(const std::string& text)
{
    return SingleDataElement(text);
}

// Holds one temporary file per test. The process id and the test name in the path keep tests that
// run side by side from writing over each other; a second Write in the same test replaces the
// first file.
class DescriptorFile : public ::testing::Test {
protected:
    std::string Write(const std::string& text)
    {
        path_ = std::filesystem::temp_directory_path() /
                ("descparser_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        // Binary mode keeps "\r\n" and "\n" exactly as the case gives them. The unnamed stream
        // closes at the end of the statement, so the text is on disk before the path is returned.
        std::ofstream(path_, std::ios::binary) << text;
        return path_.string();
    }
    void TearDown() override
    {
        // A test that never called Write has no file to remove.
        if (!path_.empty())
            std::filesystem::remove(path_);
    }
    std::filesystem::path path_;
};

} // namespace

TEST(DescParserTokens, CommandTextsGiveTreesOrExactErrors)
{
    struct Case {
        const char* text;
        const char* tree;    // the executed command, or null when nothing runs
        const char* error;   // null on success
    };
    // Spaces, commas, tabs and line breaks all separate, and a text of separators alone succeeds
    // without running anything. A list may not start directly after a token, so "a(b)" fails, but
    // an escaped or quoted parenthesis is plain text: in "(a 'b)'" the closing one is quoted,
    // which leaves the list open. The other kind of quote inside a quoted text is plain too, so
    // "a'bc reports the double quote as unterminated.
    const Case cases[] = {
        {"Cmd a b", "(Cmd, a, b)", nullptr},
        {"Cmd a,b\tc\nd", "(Cmd, a, b, c, d)", nullptr},
        {"Cmd (1, 2, (3 4))", "(Cmd, (1, 2, (3, 4)))", nullptr},
        {"Cmd ()", "(Cmd, ())", nullptr},
        {"Cmd 'a b' \"c,d\"", "(Cmd, 'a b', \"c,d\")", nullptr},
        {"Cmd 'a(b)' \"it's\"", "(Cmd, 'a(b)', \"it's\")", nullptr},
        {"Cmd a\\ b a\\(b", "(Cmd, a b, a(b)", nullptr},
        {"Cmd 'it\\'s'", "(Cmd, 'it's')", nullptr},
        {"Cmd x#y", "(Cmd, x#y)", nullptr},
        {"(Cmd)(x)", nullptr, "Missing Command"},
        {" , \t", nullptr, nullptr},
        {"Cmd a(b)", nullptr, "Unexpected List Start"},
        {"Cmd 'a'(b)", nullptr, "Unexpected List Start"},
        {"( a )", nullptr, "Missing Command"},
        {"a )", nullptr, "Unexpected List End"},
        {"Cmd 'abc", nullptr, "Unterminated Single Quotes"},
        {"Cmd \"a'bc", nullptr, "Unterminated Double Quotes"},
        {"Cmd (a (b)", nullptr, "Unterminated List"},
        {"Cmd (a 'b)'", nullptr, "Unterminated List"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingParser p;
        EXPECT_EQ(p.ParseCommandText(c.text), c.error == nullptr);
        EXPECT_EQ(p.mErrorText, c.error ? c.error : "");
        EXPECT_EQ(p.errorCount, c.error ? 1 : 0);
        if (c.tree) {
            // Must stop the test here on failure, since the next line indexes the vector.
            ASSERT_EQ(p.executed.size(), 1u);
            EXPECT_EQ(p.executed[0], c.tree);
        } else {
            EXPECT_TRUE(p.executed.empty());
        }
    }
}

TEST_F(DescriptorFile, CommandsAreCutAtSemicolonsOutsideQuotes)
{
    struct Case {
        const char* file;
        int flags;
        std::vector<std::string> executed;
    };
    // Flag 1 ends a command at a semicolon, flag 2 at a line that is not indented, and 3 does
    // both. The last command runs even without an end mark. A # starts a comment at the beginning
    // of a line but not in the middle, so "A 1 #2;" keeps #2 as a parameter, and an escaped quote
    // does not close the quoted text.
    const Case cases[] = {
        {"# comment\n\n   \n;\n  ;;\n#x;y\n", 1, {}},
        {"A 1;B 2", 1, {"(A, 1)", "(B, 2)"}},
        {"A 'x;y' \"p;q\";", 1, {"(A, 'x;y', \"p;q\")"}},
        {"A 'a\\';b';", 1, {"(A, 'a';b')"}},
        {"A 1 #2;", 1, {"(A, 1, #2)"}},
        {"A 1\r\n  2\r\nB 3;", 1, {"(A, 1, 2, B, 3)"}},
        {"A 1\n  2\n# note\nB 3\n\tC\n", 2, {"(A, 1, 2)", "(B, 3, C)"}},
        {"A 1; B 2\nC 3", 3, {"(A, 1)", "(B, 2)", "(C, 3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RecordingParser p;
        p.mCommandEndFlags = c.flags;
        EXPECT_TRUE(p.ReadDescriptorFile(Write(c.file)));
        EXPECT_EQ(p.executed, c.executed);
        EXPECT_EQ(p.mErrorText, "");
        EXPECT_TRUE(p.mCurrentCommand.empty());
        EXPECT_EQ(p.mCurrentLine, 0);
    }
}

TEST_F(DescriptorFile, FirstFailureStopsReadingAndNamesTheCommandsFirstLine)
{
    RecordingParser p;
    EXPECT_FALSE(p.ReadDescriptorFile(Write("A 1;\n\n# c\nFail x\n  y\n  z;\nB 2;\n")));
    EXPECT_EQ(p.executed, std::vector<std::string>{"(A, 1)"});
    EXPECT_EQ(p.mErrorText, "Failed here");
    EXPECT_EQ(p.errorLine, 4);
    EXPECT_EQ(p.errorCommand, "Fail x\ny\nz");

    RecordingParser q;
    // Unlike quotes, an open list does not protect a semicolon, so the command is cut to "A (2"
    // and fails.
    EXPECT_FALSE(q.ReadDescriptorFile(Write("A 1;\nA (2;\nB 3;")));
    EXPECT_EQ(q.mErrorText, "Unterminated List");
    EXPECT_EQ(q.errorLine, 2);
}

TEST_F(DescriptorFile, MissingFileFailsWithoutText)
{
    RecordingParser p;
    EXPECT_FALSE(p.ReadDescriptorFile("/nonexistent/folder/font.txt"));
    // ReportError is not called for a file that cannot be opened; the returned false is the sole
    // sign.
    EXPECT_EQ(p.mErrorText, "");
    EXPECT_EQ(p.errorCount, 0);
}

TEST(DescParserDefines, NamesAreCaseBlindAndValuesAreCopiesTakenAtDefineTime)
{
    RecordingParser p;
    ASSERT_TRUE(p.ParseCommandText("Define Name 'it''s'"));
    ASSERT_TRUE(p.ParseCommandText("define Big (1 2 'x y')"));
    ASSERT_TRUE(p.ParseCommandText("Define A 1"));
    // B takes the value A has now, 1, and keeps it when A becomes 2 on the next line.
    ASSERT_TRUE(p.ParseCommandText("Define B a"));
    ASSERT_TRUE(p.ParseCommandText("Define A 2"));
    ASSERT_TRUE(p.ParseCommandText("Define Nested (big 3)"));

    ASSERT_NE(p.LookUpDefine("name"), nullptr);
    // A single quoted value is stored with its quotes and loses them in ValueToText, while texts
    // inside a list are stored already stripped, as 'x y' in BIG shows.
    EXPECT_EQ(DescParser::ElementToText(*p.LookUpDefine("NAME")), "'it''s'");
    std::string text;
    EXPECT_TRUE(p.ValueToText(Token("nAmE"), &text));
    EXPECT_EQ(text, "it's");
    EXPECT_TRUE(p.ValueToText(Token("'plain'"), &text));
    EXPECT_EQ(text, "plain");
    EXPECT_FALSE(p.ValueToText(Token("big"), &text));

    EXPECT_EQ(DescParser::ElementToText(*p.LookUpDefine("BIG")), "(1, 2, x y)");
    EXPECT_EQ(DescParser::ElementToText(*p.LookUpDefine("b")), "1");
    EXPECT_EQ(DescParser::ElementToText(*p.LookUpDefine("a")), "2");
    EXPECT_EQ(DescParser::ElementToText(*p.LookUpDefine("nested")), "((1, 2, x y), 3)");
    // NAME, BIG, A, B and NESTED: the second define of A replaced the first.
    EXPECT_EQ(p.mDefines.size(), 5u);
}

TEST(DescParserDefines, BadDefinesReportExactTexts)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // A name may not look like a literal, so a leading digit, sign or quote is refused, as is a
    // list. Names inside a value are looked up at any depth, and one unknown name leaves nothing
    // defined.
    const Case cases[] = {
        {"Define A", "Invalid Number of Parameters"},
        {"Define A 1 2", "Invalid Number of Parameters"},
        {"Define 5x 1", "Invalid Paramater Type"},
        {"Define -a 1", "Invalid Paramater Type"},
        {"Define 'a' 1", "Invalid Paramater Type"},
        {"Define (a) 1", "Invalid Paramater Type"},
        {"Define L (1 x7)", "Unable to Dereference \"x7\""},
        {"Define L (1 (2 (nope)))", "Unable to Dereference \"nope\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingParser p;
        EXPECT_FALSE(p.ParseCommandText(c.text));
        EXPECT_EQ(p.mErrorText, c.error);
        EXPECT_TRUE(p.mDefines.empty());
    }
}

TEST(DescParserValues, ListsDereferenceLiteralsAndNames)
{
    RecordingParser p;
    ASSERT_TRUE(p.ParseCommandText("Define W 9"));
    ListDataElement in;
    ASSERT_TRUE(p.TokenizeToList("-5 +3 7x 'q' w (1, 2, (3 4))", &in, false, nullptr));
    ListDataElement out;
    ASSERT_TRUE(p.DereferenceList(in, &out));
    // 7x passes unchanged because its leading digit makes it a literal; w is a name and gives 9.
    EXPECT_EQ(DescParser::ElementToText(out), "(-5, +3, 7x, q, 9, (1, 2, (3, 4)))");

    ListDataElement bad;
    ASSERT_TRUE(p.TokenizeToList("1 x7", &bad, false, nullptr));
    ListDataElement unused;
    EXPECT_FALSE(p.DereferenceList(bad, &unused));
    EXPECT_EQ(p.mErrorText, "Unable to Dereference \"x7\"");
}

TEST(DescParserValues, ConversionsToTextsIntsAndDoubles)
{
    RecordingParser p;
    ASSERT_TRUE(p.ParseCommandText("Define Ints (1 -2 0x1F)"));
    ASSERT_TRUE(p.ParseCommandText("Define One 7"));
    ListDataElement cmd;
    // Indexes used below: 0 to 3 are the four lists in order, 4 is ints, 5 is one and 6 is nope.
    ASSERT_TRUE(p.TokenizeToList("(1, 2, (3 4)) (0.5 -2 3.) ('a' b) (1e3) ints one nope", &cmd, false, nullptr));

    std::vector<int> ints{99};
    EXPECT_FALSE(p.ToIntList(cmd[0], &ints)) << "a nested list is not an int";
    // The output is emptied even on failure, so the 99 must not survive.
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(p.ToIntList(cmd[4], &ints));
    EXPECT_EQ(ints, (std::vector<int>{1, -2, 31}));

    std::vector<double> doubles;
    EXPECT_TRUE(p.ToDoubleList(cmd[1], &doubles));
    EXPECT_EQ(doubles, (std::vector<double>{0.5, -2.0, 3.0}));
    // The exponent form 1e3 is not accepted as a number.
    EXPECT_FALSE(p.ToDoubleList(cmd[3], &doubles));
    EXPECT_TRUE(doubles.empty());

    std::vector<std::string> texts;
    p.mErrorText.clear();
    EXPECT_FALSE(p.ToStringList(cmd[2], &texts)) << "b is not defined";
    EXPECT_EQ(p.mErrorText, "Unable to Dereference \"b\"");
    p.mErrorText.clear();
    EXPECT_FALSE(p.ToStringList(cmd[5], &texts)) << "a single define is no list";
    EXPECT_EQ(p.mErrorText, "");
    EXPECT_FALSE(p.ToStringList(cmd[6], &texts));
    EXPECT_EQ(p.mErrorText, "Unable to Dereference \"nope\"");

    ListDataElement list;
    EXPECT_TRUE(p.DataToList(cmd[4], &list));
    EXPECT_EQ(DescParser::ElementToText(list), "(1, -2, 0x1F)");
    p.mErrorText.clear();
    // DataToList fails silently on an unknown name, where ToStringList above reports it.
    EXPECT_FALSE(p.DataToList(cmd[6], &list));
    EXPECT_FALSE(p.DataToList(cmd[5], &list));
    EXPECT_EQ(p.mErrorText, "");
}

TEST(DescParserValues, StripQuotesAndLiteralTokens)
{
    // Outer quotes go and a doubled quote becomes one, so '' gives a single quote rather than an
    // empty text. A text that does not begin with a quote is returned unchanged.
    const std::pair<const char*, const char*> quotes[] = {
        {"'a'", "a"}, {"'it''s'", "it's"}, {"\"x\"\"y\"", "x\"y"}, {"\"it's\"", "it's"},
        {"''", "'"}, {"abc", "abc"}, {"a'b'", "a'b'"}, {"", ""},
    };
    for (const auto& [in, out] : quotes)
        EXPECT_EQ(DescParser::StripQuotes(in), out) << in;

    for (const char* literal : {"0", "9z", "-5", "+3", "'q'", "\"q\""})
        EXPECT_TRUE(IsLiteralToken(literal)) << literal;
    for (const char* name : {"", "x7", "a", "_1", "#"})
        EXPECT_FALSE(IsLiteralToken(name)) << name;
}

TEST(DescParserValues, ListCopiesAreDeep)
{
    ListDataElement original;
    original.Append(new SingleDataElement("a"));
    auto* inner = new ListDataElement();
    inner->Append(new SingleDataElement("b"));
    original.Append(inner);

    ListDataElement copy(original);
    std::unique_ptr<DataElement> clone(original.Clone());
    ListDataElement assigned;
    // The old element must be gone after the assignment, not kept in front of the new ones.
    assigned.Append(new SingleDataElement("old"));
    assigned = original;
    // Changing a nested child and then clearing the original would both show in a copy that shared
    // elements at any depth.
    static_cast<SingleDataElement*>(inner->mChildren[0])->mValue = "changed";
    original.Clear();

    const DataElement* copies[] = {&copy, clone.get(), &assigned};
    for (const DataElement* e : copies)
        EXPECT_EQ(DescParser::ElementToText(*e), "(a, (b))");
}
