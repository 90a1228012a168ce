#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Vrim {

// A node of a parsed descriptor command.
class DataElement {
public:
    explicit DataElement(bool list) : mIsList(list) {}
    virtual ~DataElement() = default;
    virtual DataElement* Clone() const = 0;

    bool mIsList;
};

class SingleDataElement : public DataElement {
public:
    SingleDataElement() : DataElement(false) {}
    explicit SingleDataElement(const std::string& text) : DataElement(false), mValue(text) {}
    SingleDataElement(const SingleDataElement& other) : DataElement(false), mValue(other.mValue) {}
    SingleDataElement& operator=(const SingleDataElement& other) = default;
    DataElement* Clone() const override { return new SingleDataElement(*this); }

    std::string mValue;
};

// Owns its mChildren.
class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) {}
    ListDataElement(const ListDataElement& other);
    ListDataElement& operator=(const ListDataElement& other);
    ~ListDataElement() override;
    DataElement* Clone() const override { return new ListDataElement(*this); }

    void Clear();
    void Append(DataElement* element) { mChildren.push_back(element); }
    size_t Size() const { return mChildren.size(); }
    const DataElement& operator[](size_t i) const { return *mChildren[i]; }

    std::vector<DataElement*> mChildren;
};

// True for numbers and quoted texts: first character a digit, '-', '+' or a quote.
bool IsLiteralToken(const std::string& text);

// Reads the font descriptor language: cuts a file into commands, tokenises
// each into a tree of values and hands it to ExecuteCommand. Keeps the
// mDefines and the argument conversions every command uses.
class DescParser {
public:
    enum : int { CommandEndSemicolon = 1, CommandEndUnindentedLine = 2 };

    DescParser() = default;
    DescParser(const DescParser&) = delete;
    DescParser& operator=(const DescParser&) = delete;

    virtual bool ReportError(const std::string& text);
    virtual DataElement* LookUpDefine(const std::string& name);
    virtual bool ExecuteCommand(ListDataElement& command) = 0;
    virtual ~DescParser();

    // False when the file cannot be opened (no error text then) or a command fails.
    [[nodiscard]] bool ReadDescriptorFile(const std::string& path);
    [[nodiscard]] bool ParseCommandText(const std::string& text);
    bool TokenizeToList(const std::string& text, ListDataElement* out, bool inList, int* position);
    bool DereferenceList(const ListDataElement& in, ListDataElement* out);
    bool DataToList(const DataElement& value, ListDataElement* out);
    bool ValueToText(const DataElement& value, std::string* out);
    bool ToStringList(const DataElement& value, std::vector<std::string>* out);
    bool ToIntList(const DataElement& value, std::vector<int>* out);
    bool ToDoubleList(const DataElement& value, std::vector<double>* out);

    static std::string ElementToText(const DataElement& element);
    static std::string StripQuotes(const std::string& text);

    int mCommandEndFlags = CommandEndSemicolon;
    std::string mErrorText;
    int mCurrentLine = 0;
    std::string mCurrentCommand;
    std::map<std::string, DataElement*> mDefines;   // upper-cased names, values owned

protected:
    // The Define command: its rules belong to the language, the subclass runs it.
    bool ExecuteDefine(const ListDataElement& command);
    // Cuts commands out of a stream of bytes (-1 ends it) and runs them.
    bool ReadCommands(const std::function<int()>& nextChar);
    void ClearDefines();
};

} // namespace Vrim
