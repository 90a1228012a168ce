#include "files/TinyXmlLoader.h"

#include <cstdio>
#include <vector>

#include "files/PakInterface.h"

bool LoadXmlDocument(TiXmlDocument& document, const std::string& fileName, TiXmlEncoding encoding) {
    document.SetValue(fileName);
    PakFile* file = OpenDataFile(fileName, "rb");
    if (!file) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, encoding);
        return false;
    }
    bool ok = LoadXmlFromDataFile(document, file, encoding);
    PakFileClose(file);
    return ok;
}

namespace {
// More than the longest step of four bytes, and the steps that a parser may take from there.
constexpr size_t kPadding = 8;
}  // namespace

bool LoadXmlFromDataFile(TiXmlDocument& document, PakFile* file, TiXmlEncoding encoding) {
    document.Clear();
    document.ClearError();
    PakFileSeek(file, 0, SEEK_END);
    long length = PakFileTell(file);
    PakFileSeek(file, 0, SEEK_SET);
    if (length <= 0) {
        document.SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(length));
    if (PakFileRead(bytes.data(), bytes.size(), 1, file) != 1) {
        document.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, encoding);
        return false;
    }
    // CR LF and a lone CR each become one LF.
    std::string text;
    text.reserve(bytes.size() + kPadding);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            text += bytes[i];
        }
    }
    // TinyXML steps over a UTF-8 sequence by the length its first byte announces, also past a
    // terminator that cuts the sequence short; the zeros after the text keep every such step inside
    // the buffer, whatever encoding the parser settles on.
    text.append(kPadding, '\0');
    document.Parse(text.c_str(), nullptr, encoding);
    return !document.Error();
}
