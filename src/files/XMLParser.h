#pragma once
// The framework's streaming XML reader: one item per call, with the path of the open tags.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PakFile;

namespace Vrim {

enum XmlItemType : int32_t {
    XmlItemNone = 0,
    XmlItemStart = 1,
    XmlItemEnd = 2,
    XmlItemText = 3,
    XmlItemInstruction = 4,
    XmlItemComment = 5,
};

struct XmlItem {
    XmlItemType mType = XmlItemNone;
    std::string mSection;
    std::string mValue;
    std::string mInstruction;
    std::map<std::string, std::string> mAttributes;
    std::vector<std::string> mAttributeOrder;  // names as met; a repeated name is listed again
};

class XMLParser {
public:
    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    [[nodiscard]] bool OpenSourceFile(const std::string& fileName);
    void SetSourceTextW(const std::wstring& text);
    void SetSourceText(const std::string& text);
    [[nodiscard]] bool ReadItem(XmlItem* item);

    bool HasFailed() const { return mFailed; }
    std::string GetErrorMessage() const { return mErrorText; }
    int32_t GetCurrentLineNum() const { return mCurrentLine; }
    std::string GetSourceName() const { return mSourceName; }

    void StoreAttribute(XmlItem* item, const std::string& name, const std::string& value);

    bool mKeepComments = false;
    bool mKeepReader = false;  // opening a file keeps the current reader and skips the signature test

private:
    enum class Reader { Ascii, Utf8, Utf16 };

    bool ReadCharAscii(wchar_t* c, bool* error);
    bool ReadCharUtf8(wchar_t* c, bool* error);
    bool ReadCharUtf16(wchar_t* c, bool* error);
    bool NextChar(wchar_t* c, bool* error);
    bool ReadByte(uint8_t* b);
    void PushBack(const std::string& text);
    bool Fail(const std::string& text);
    void ResetSource();

    std::string mSourceName;
    std::string mErrorText;
    int32_t mCurrentLine = 0;
    PakFile* mFile = nullptr;
    bool mFailed = false;
    std::vector<wchar_t> mPushedBack;  // the last element is read first
    std::string mSection;
    Reader mReader = Reader::Utf8;
    bool mAtStart = false;
    bool mSwapBytes = false;
};

std::string DecodeXmlEntities(const std::string& text);
std::wstring DecodeXmlEntitiesW(const std::wstring& text);

}  // namespace Vrim
