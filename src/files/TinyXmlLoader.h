#pragma once
// Loads the game's own XML files with TinyXML through the data-file layer.
#include <string>

#include <tinyxml.h>

struct PakFile;

// False when the file cannot be read or parsed; the document's error then says why.
[[nodiscard]] bool LoadXmlDocument(TiXmlDocument& document, const std::string& fileName,
                     TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
[[nodiscard]] bool LoadXmlFromDataFile(TiXmlDocument& document, PakFile* file, TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
