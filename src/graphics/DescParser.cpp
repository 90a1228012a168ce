/*
 * Turns descriptor text into commands and keeps the values they define. ReadCommands gathers
 * characters into one command at a time, ParseCommandText splits it into a tree of elements
 * through TokenizeToList, and ExecuteCommand receives that tree. ExecuteDefine stores resolved
 * copies in mDefines under upper-case names, and the conversion methods look names up there.
 * Elements are owned by the list or map that holds them, so values are cloned when they pass from
 * one to another. Failure is returned as false, in many cases with a message in mErrorText.
 */
#include "graphics/DescParser.h"

#include "files/PakInterface.h"
#include "files/Utilities.h"

#include <cstdio>

namespace Vrim {

// A deep copy: each list deletes its own children, so two lists must not share one.
ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true)
{
    mChildren.reserve(other.mChildren.size());
    for (const DataElement* child : other.mChildren)
        mChildren.push_back(child->Clone());
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other)
{
    if (this == &other)
        return *this;
    std::vector<DataElement*> copies;
    copies.reserve(other.mChildren.size());
    for (const DataElement* child : other.mChildren)
        copies.push_back(child->Clone());
    // The clones are made before the old children go, so assigning from a list nested inside this
    // one still reads live elements.
    Clear();
    mChildren = std::move(copies);
    return *this;
}

ListDataElement::~ListDataElement()
{
    Clear();
}

// Pointers and references to children taken earlier are dead after this.
void ListDataElement::Clear()
{
    for (DataElement* child : mChildren)
        delete child;
    mChildren.clear();
}

// Looks at the first character alone: 12abc and a lone minus are literals too, while anything
// starting with a letter is a name to look up.
bool IsLiteralToken(const std::string& text)
{
    if (text.empty())
        return false;
    const char c = text[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '\'' || c == '"';
}

DescParser::~DescParser()
{
    ClearDefines();
    mErrorText.clear();
    mCurrentCommand.clear();
}

void DescParser::ClearDefines()
{
    for (auto& entry : mDefines)
        delete entry.second;
    mDefines.clear();
}

// Returns false so that a caller can record the message and fail in one statement.
bool DescParser::ReportError(const std::string& text)
{
    mErrorText = text;
    return false;
}

// Names match whatever their case. The element stays owned by mDefines and goes when the name is
// defined again, so callers clone what they keep.
DataElement* DescParser::LookUpDefine(const std::string& name)
{
    auto it = mDefines.find(UpperCase(name));
    return it == mDefines.end() ? nullptr : it->second;
}

bool DescParser::ReadDescriptorFile(const std::string& path)
{
    PakFile* file = OpenDataFile(path, "rb");
    if (!file)
        return false;
    const bool ok = ReadCommands([file]() { return GetDataFileChar(file); });
    PakFileClose(file);
    return ok;
}

// A command ends at a semicolon or before an unindented line, as mCommandEndFlags allows, and at
// the end of the text. nextChar must give a negative number at the end. Reading stops at the first
// command that fails.
bool DescParser::ReadCommands(const std::function<int()>& nextChar)
{
    mErrorText.clear();
    mCurrentCommand.clear();
    mCurrentLine = 0;

    bool ok = true;
    int line = 1;
    bool atLineStart = true;
    bool indented = false;
    bool singleQuoted = false;
    bool doubleQuoted = false;
    bool commandStarted = false;   // a character other than a separator has been kept

    auto endCommand = [&]() -> bool {
        singleQuoted = doubleQuoted = false;
        commandStarted = false;
        // Nothing gathered is no error, so repeated semicolons are accepted.
        if (mCurrentCommand.empty())
            return true;
        if (!ParseCommandText(mCurrentCommand))
            return false;
        mCurrentCommand.clear();
        return true;
    };
    auto keep = [&](char c) {
        // The line reported for a command is that of its first character
        // other than a space, tab or newline.
        if (!commandStarted && c != ' ' && c != '\t' && c != '\n') {
            commandStarted = true;
            mCurrentLine = line;
        }
        mCurrentCommand += c;
    };

    int ch;
    while (ok && (ch = nextChar()) >= 0) {
        // Dropping carriage returns makes both common line endings read alike.
        if (ch == '\r')
            continue;
        if (atLineStart) {
            // Leading blanks are dropped, inside an open quote too, but remembered, since they
            // decide whether the line continues a command.
            if (ch == ' ' || ch == '\t') {
                indented = true;
                continue;
            }
            if (ch == '\n') {
                ++line;
                indented = false;
                continue;
            }
            atLineStart = false;
            // An indented line goes on with the command above it. This comes before the test for a
            // comment, so an unindented comment line ends the pending command as well.
            if ((mCommandEndFlags & CommandEndUnindentedLine) && !indented && !mCurrentCommand.empty()) {
                if (!endCommand()) {
                    ok = false;
                    break;
                }
            }
            // A hash starts a comment just as the first character after the blanks of a line;
            // further along it is ordinary text.
            if (ch == '#') {
                while ((ch = nextChar()) >= 0 && ch != '\n') {
                }
                if (ch < 0)
                    break;
                // The loop above has consumed the newline, so the line is counted here.
                ++line;
                atLineStart = true;
                indented = false;
                continue;
            }
        }

        if (ch == '\n') {
            // A newline belongs to a command only once the command has begun.
            if (!mCurrentCommand.empty())
                mCurrentCommand += '\n';
            ++line;
            atLineStart = true;
            indented = false;
            continue;
        }
        if (singleQuoted || doubleQuoted) {
            if (ch == '\\') {
                // The backslash and its follower are kept as a pair, so an escaped quote does not
                // close the text. TokenizeToList removes the backslash later.
                keep('\\');
                int next = nextChar();
                if (next < 0)
                    break;
                // Skips a carriage return, so that an escaped line ending is seen as an escaped
                // newline.
                if (next == '\r')
                    next = nextChar();
                if (next < 0)
                    break;
                if (next == '\n') {
                    ++line;
                    atLineStart = true;
                    indented = false;
                }
                keep(static_cast<char>(next));
                continue;
            }
            if (ch == '\'' && singleQuoted)
                singleQuoted = false;
            else if (ch == '"' && doubleQuoted)
                doubleQuoted = false;
            keep(static_cast<char>(ch));
            continue;
        }
        // Quoted characters were dealt with above, so a semicolon inside quotes does not get as
        // far as the test below.
        if (ch == '\'')
            singleQuoted = true;
        else if (ch == '"')
            doubleQuoted = true;
        else if (ch == ';' && (mCommandEndFlags & CommandEndSemicolon)) {
            if (!endCommand())
                ok = false;
            continue;
        }
        keep(static_cast<char>(ch));
    }
    // The last command needs no semicolon after it.
    if (ok)
        ok = endCommand();

    // Both fields are meaningful just while a command is being gathered or run; code that reports
    // them must read them during ExecuteCommand.
    mCurrentCommand.clear();
    mCurrentLine = 0;
    return ok;
}

bool DescParser::ParseCommandText(const std::string& text)
{
    // This list frees its elements on return, so ExecuteCommand must clone whatever is to last.
    ListDataElement command;
    if (!TokenizeToList(text, &command, false, nullptr))
        return false;
    if (command.Size() == 0)
        return true;
    if (command[0].mIsList)
        return ReportError("Missing Command");
    return ExecuteCommand(command);
}

// Calls itself for each bracket, with position carrying the place in the text in and out. The text
// Define A (1, 'b c') gives Define, A and a list of 1 and 'b c'. The quotes stay on the token,
// which is how later steps tell quoted text from a name.
bool DescParser::TokenizeToList(const std::string& text, ListDataElement* out, bool inList, int* position)
{
    size_t i = position ? static_cast<size_t>(*position) : 0;
    std::string token;
    bool singleQuoted = false;
    bool doubleQuoted = false;
    auto flush = [&]() {
        // Empty tokens are not stored, so 1,,2 gives two elements.
        if (!token.empty()) {
            out->Append(new SingleDataElement(token));
            token.clear();
        }
    };
    auto finish = [&](bool result) {
        if (position)
            *position = static_cast<int>(i);
        return result;
    };

    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\\') {
            // Dropped; the next character joins the token as it is.
            if (i + 1 < text.size())
                token += text[i + 1];
            // After a final backslash this passes the end by one, which the loop test here and in
            // an enclosing call allows for.
            i += 2;
            continue;
        }
        if (singleQuoted || doubleQuoted) {
            // A quote of the other kind is plain text here.
            if (ch == '\'' && singleQuoted)
                singleQuoted = false;
            else if (ch == '"' && doubleQuoted)
                doubleQuoted = false;
            token += ch;
            ++i;
            continue;
        }
        switch (ch) {
        case '\'':
            singleQuoted = true;
            token += ch;
            ++i;
            break;
        case '"':
            doubleQuoted = true;
            token += ch;
            ++i;
            break;
        case ' ':
        case '\t':
        case '\n':
        case ',':
            flush();
            ++i;
            break;
        case '(': {
            // A list must follow a separator: a(1) is an error, while a (1) is a name and a list.
            if (!token.empty())
                return finish(ReportError("Unexpected List Start"));
            ++i;
            auto* list = new ListDataElement();
            // Appended before it is filled, so on failure it is freed along with the outer list.
            out->Append(list);
            int inner = static_cast<int>(i);
            if (!TokenizeToList(text, list, true, &inner)) {
                i = static_cast<size_t>(inner);
                return finish(false);
            }
            i = static_cast<size_t>(inner);
            break;
        }
        case ')':
            if (!inList)
                return finish(ReportError("Unexpected List End"));
            flush();
            ++i;
            // Returns just past the bracket, where the enclosing call goes on.
            return finish(true);
        default:
            token += ch;
            ++i;
            break;
        }
    }
    if (singleQuoted)
        return finish(ReportError("Unterminated Single Quotes"));
    if (doubleQuoted)
        return finish(ReportError("Unterminated Double Quotes"));
    if (inList)
        return finish(ReportError("Unterminated List"));
    flush();
    return finish(true);
}

// Appends a resolved copy of in to out. With A defined as the list (1, 2), the list (0, A) becomes
// (0, (1, 2)). After a failure out holds the part done so far, so callers must discard it.
bool DescParser::DereferenceList(const ListDataElement& in, ListDataElement* out)
{
    for (const DataElement* element : in.mChildren) {
        if (element->mIsList) {
            auto* list = new ListDataElement();
            out->Append(list);
            if (!DereferenceList(static_cast<const ListDataElement&>(*element), list))
                return false;
            continue;
        }
        const std::string& text = static_cast<const SingleDataElement*>(element)->mValue;
        if (text.empty())
            continue;
        if (text[0] == '\'' || text[0] == '"') {
            // Once its quotes are gone a text can look like a name, so a resolved list must not be
            // resolved again.
            out->Append(new SingleDataElement(StripQuotes(text)));
        } else if (IsLiteralToken(text)) {
            out->Append(element->Clone());
        } else {
            DataElement* define = LookUpDefine(text);
            if (!define)
                return ReportError("Unable to Dereference \"" + text + "\"");
            out->Append(define->Clone());
        }
    }
    return true;
}

// A written list is resolved and added to whatever out holds; a name must stand for a defined
// list, whose copy replaces the contents of out.
bool DescParser::DataToList(const DataElement& value, ListDataElement* out)
{
    if (value.mIsList)
        return DereferenceList(static_cast<const ListDataElement&>(value), out);
    DataElement* define = LookUpDefine(static_cast<const SingleDataElement&>(value).mValue);
    // Fails without setting mErrorText, so the caller has to report it.
    if (!define || !define->mIsList)
        return false;
    *out = static_cast<const ListDataElement&>(*define);
    return true;
}

// An unknown name is no error and gives its own text: with A defined as 5, A gives 5 and an
// undefined B gives B. Lists are refused.
bool DescParser::ValueToText(const DataElement& value, std::string* out)
{
    if (value.mIsList)
        return false;
    const std::string& text = static_cast<const SingleDataElement&>(value).mValue;
    if (DataElement* define = LookUpDefine(text)) {
        if (define->mIsList)
            return false;
        *out = StripQuotes(static_cast<const SingleDataElement*>(define)->mValue);
        return true;
    }
    *out = StripQuotes(text);
    return true;
}

bool DescParser::ToStringList(const DataElement& value, std::vector<std::string>* out)
{
    out->clear();
    ListDataElement list;
    if (value.mIsList) {
        if (!DereferenceList(static_cast<const ListDataElement&>(value), &list))
            return false;
    } else {
        const std::string& name = static_cast<const SingleDataElement&>(value).mValue;
        DataElement* define = LookUpDefine(name);
        if (!define)
            return ReportError("Unable to Dereference \"" + name + "\"");
        if (!define->mIsList)
            return false;
        // Stored lists were resolved when ExecuteDefine made them, so a copy is enough.
        list = static_cast<const ListDataElement&>(*define);
    }
    // Results are gathered apart from out, which therefore stays empty on failure.
    std::vector<std::string> texts;
    texts.reserve(list.Size());
    for (const DataElement* element : list.mChildren) {
        // A nested list fails the whole conversion without a message of its own.
        if (element->mIsList)
            return false;
        texts.push_back(static_cast<const SingleDataElement*>(element)->mValue);
    }
    *out = std::move(texts);
    return true;
}

bool DescParser::ToIntList(const DataElement& value, std::vector<int>* out)
{
    out->clear();
    std::vector<std::string> texts;
    if (!ToStringList(value, &texts))
        return false;
    std::vector<int> numbers(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        int32_t n = 0;
        // One text that is not an integer fails the whole list, leaving out empty.
        if (!ParseInteger(texts[i], n))
            return false;
        numbers[i] = n;
    }
    *out = std::move(numbers);
    return true;
}

// Works as ToIntList does, with the same empty result on failure.
bool DescParser::ToDoubleList(const DataElement& value, std::vector<double>* out)
{
    out->clear();
    std::vector<std::string> texts;
    if (!ToStringList(value, &texts))
        return false;
    std::vector<double> numbers(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!ParseDouble(texts[i], numbers[i]))
            return false;
    }
    *out = std::move(numbers);
    return true;
}

// Writes an element back as text, with quotes as they are stored; a list of 1 and a list of 2 and
// 3 gives (1, (2, 3)).
std::string DescParser::ElementToText(const DataElement& element)
{
    if (!element.mIsList)
        return static_cast<const SingleDataElement&>(element).mValue;
    const auto& list = static_cast<const ListDataElement&>(element);
    std::string text = "(";
    for (size_t i = 0; i < list.Size(); ++i) {
        if (i > 0)
            text += ", ";
        text += ElementToText(list[i]);
    }
    return text + ")";
}

// Removes quotes of the kind that opens the text and leaves the other kind. The second of two in a
// row is kept, so 'it''s' becomes it's. Text that does not start with a quote is returned whole.
std::string DescParser::StripQuotes(const std::string& text)
{
    if (text.empty() || (text[0] != '\'' && text[0] != '"'))
        return text;
    const char q = text[0];
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == q && !(i > 0 && text[i - 1] == q))
            continue;
        out += text[i];
    }
    return out;
}

// Expects the command, a name and a value. Values are resolved now, so changing a name later does
// not alter the defines built from it.
bool DescParser::ExecuteDefine(const ListDataElement& command)
{
    if (command.Size() != 3)
        return ReportError("Invalid Number of Parameters");
    if (command[1].mIsList)
        return ReportError("Invalid Paramater Type");
    const std::string key = UpperCase(static_cast<const SingleDataElement&>(command[1]).mValue);
    // A name that looked like a literal could not be reached from a list, because DereferenceList
    // copies literals without a lookup.
    if (IsLiteralToken(key))
        return ReportError("Invalid Paramater Type");

    auto old = mDefines.find(key);
    if (old != mDefines.end()) {
        // The old value goes before the new one is resolved, so the new value cannot refer to it.
        delete old->second;
        mDefines.erase(old);
    }

    const DataElement& value = command[2];
    DataElement* stored = nullptr;
    if (value.mIsList) {
        auto* list = new ListDataElement();
        if (!DereferenceList(static_cast<const ListDataElement&>(value), list)) {
            delete list;
            return false;
        }
        stored = list;
    } else if (DataElement* define = LookUpDefine(static_cast<const SingleDataElement&>(value).mValue)) {
        stored = define->Clone();
    } else {
        // A literal or an unknown word is stored as written. Its quotes, if it has them, are
        // removed when ValueToText reads it.
        stored = value.Clone();
    }
    mDefines[key] = stored;
    return true;
}

} // namespace Vrim
