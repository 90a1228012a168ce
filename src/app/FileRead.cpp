// Whole-file reads through the data-file layer.
#include <vector>

#include "app/VrimAppBase.h"
#include "files/Buffer.h"
#include "files/PakInterface.h"
#include "files/PropertiesParser.h"

namespace Vrim {

// Reads a whole data file into a buffer, and loads properties through that read. While a demo
// replays results the content comes from the demo and no file is opened; otherwise success and
// each failure are both recorded, so a replay meets the same outcome.
bool VrimAppBase::ReadFileToBuffer(const std::string& fileName, Buffer& buffer)
{
    if (IsDemoReplayingResults()) {
        bool ok = false;
        ReplayDemoFileRead(ok, buffer);
        return ok;
    }
    PakFile* file = OpenDataFile(fileName, "rb");
    if (!file) {
        RecordDemoFileRead(false, buffer);
        return false;
    }
    bool ok = PakFileSeek(file, 0, SEEK_END) == 0;
    // The size is the position at the end of the file; a failed seek or tell makes it unusable and
    // no bytes are allocated.
    const long size = ok ? PakFileTell(file) : -1;
    ok = ok && size >= 0 && PakFileSeek(file, 0, SEEK_SET) == 0;
    std::vector<uint8_t> bytes(ok ? size_t(size) : 0);
    // A read that stops short of the size found is a failure, not a shorter file.
    if (ok && !bytes.empty())
        ok = PakFileRead(bytes.data(), 1, bytes.size(), file) == bytes.size();
    PakFileClose(file);
    if (!ok) {
        RecordDemoFileRead(false, buffer);
        return false;
    }
    // The caller's buffer is first changed here, after the read has fully succeeded. An empty file
    // also gets this far and counts as a success.
    buffer.Clear();
    buffer.SetData(bytes.data(), bytes.size());
    RecordDemoFileRead(true, buffer);
    return true;
}

bool VrimAppBase::LoadPropertiesFile(const std::string& fileName, bool required, bool checkSignature)
{
    Buffer buffer;
    if (!ReadFileToBuffer(fileName, buffer)) {
        // An optional file may be absent, but one that can be read must still pass the signature
        // check, if asked for, and parse; otherwise the result is false.
        if (!required)
            return true;
        ShowPopup(GetStringPropertyOr("UNABLE_OPEN_PROPERTIES", "Unable to open properties file ") + fileName);
        return false;
    }
    if (checkSignature && !CheckFileSignature(buffer, fileName)) {
        ShowPopup(GetStringPropertyOr("PROPERTIES_SIG_FAILED", "Signature check failed on ") + fileName + "'");
        return false;
    }
    PropertiesParser parser(mProperties);
    if (parser.ParseBuffer(buffer))
        return true;
    ShowPopup(parser.GetErrorText());
    return false;
}

} // namespace Vrim
