/*
 * Builds the layers, character records and character map of an image font, either by running the
 * commands of a descriptor file or from one image plus a text file of widths. In the descriptor
 * path each parsed command reaches ExecuteCommand, which finds its handler in a table; the handler
 * checks the argument count, resolves the layer by name, converts the arguments and only then
 * writes to the layer. Layers live in mLayers and are found through mLayerMap, so a layer must be
 * created before other commands name it. Failures pass through ReportError, whose false result
 * travels back as the handler's own.
 */
#include "graphics/FontData.h"

#include "files/PakInterface.h"
#include "files/Utilities.h"
#include "graphics/MemoryImage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Vrim {

// Starts with the identity mapping, so a character stands for itself until SetCharMap or the case
// fallback of LoadFromImageAndWidths changes its entry.
FontData::FontData()
{
    for (int i = 0; i < 256; ++i)
        mCharMap[i] = static_cast<uint8_t>(i);
}

FontData::~FontData() = default;

// The count starts at 0, so an owner must call AddRef before its matching Release, and the object
// must come from new.
void FontData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
    // acquire-release order makes writes done by other threads before their Release visible here
    // before the delete.
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Always returns false, so a handler can report and fail in one statement. Without an mApp the
// error goes no further than the base class and no message is shown.
bool FontData::ReportError(const std::string& text)
{
    DescParser::ReportError(text);
    if (!mApp)
        return false;
    std::string message = mErrorPrefix + text;
    // The line number and command text are added only while a command is current; an error outside
    // any command shows just the prefix and the text.
    if (!mCurrentCommand.empty())
        message += " on Line " + FormatText("%d:\r\n\r\n", mCurrentLine) + mCurrentCommand;
    ShowError(message);
    return false;
}

bool FontData::LoadDescriptorFile(ImageRegistry* app, const std::string& path)
{
    if (mLoaded)
        return false;
    // These members must be set before ReadDescriptorFile: commands run during the read, and they
    // use mApp for errors, mErrorPrefix for the message and mSourcePath to resolve image paths.
    mApp = app;
    mCurrentCommand.clear();
    mErrorPrefix = "Font Descriptor Error in " + path + "\r\n";
    mSourcePath = path;
    // A failed read leaves mLoaded false although the method still returns true, so callers have
    // to test mLoaded.
    mLoaded = ReadDescriptorFile(path);
    return true;
}

// Fills a single layer, stored under the empty name, from an image holding the characters side by
// side. The text file gives the width of the space, the ascent, and then pairs of a character and
// its width.
bool FontData::LoadFromImageAndWidths(Image* image, const std::string& path)
{
    if (mLoaded)
        return false;
    FontLayer* layer = CreateLayerNamed("", nullptr);
    layer->mImage.AssignImage(image);
    const int imageHeight = image ? image->GetHeight() : 0;
    // The image height serves as the ascent too, until the file supplies its own. A null image
    // counts as height 0.
    layer->mDefaultHeight = imageHeight;
    layer->mAscent = imageHeight;

    PakFile* file = OpenDataFile(path, "r");
    if (!file)
        return false;
    std::string text;
    char buffer[4096];
    // PakFileRead may deliver the file in several pieces; a count of 0 ends the loop.
    for (size_t n; (n = PakFileRead(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    PakFileClose(file);
    mSourcePath = path;

    // Read as "%d" and "%1s" would: white space is skipped before each item.
    size_t at = 0;
    // The cast matters because std::isspace is undefined for negative values, which a signed char
    // gives for bytes above 127.
    auto skipSpace = [&]() {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    };
    // Reads an optional sign and decimal digits. Without a digit it returns false and leaves the
    // position at the sign or character it stopped on.
    auto readInt = [&](int& out) {
        skipSpace();
        size_t k = at;
        const bool negative = k < text.size() && text[k] == '-';
        if (k < text.size() && (text[k] == '-' || text[k] == '+'))
            ++k;
        const size_t digits = k;
        int64_t value = 0;
        // The value is capped at INT_MAX + 1 on every step, so a long row of digits cannot
        // overflow the 64-bit sum. The extra 1 lets -2147483648 be read exactly, while 99999999999
        // is clamped to 2147483647 below.
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k)
            value = std::min<int64_t>(value * 10 + (text[k] - '0'), int64_t(INT_MAX) + 1);
        if (k == digits)
            return false;
        at = k;
        value = negative ? -value : value;
        out = static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
        return true;
    };
    // White space is skipped first, so a space can never be read as a listed character. That is
    // why its width has a place of its own at the start of the file.
    auto readChar = [&](unsigned char& out) {
        skipSpace();
        if (at >= text.size())
            return false;
        out = static_cast<unsigned char>(text[at++]);
        return true;
    };

    int spaceWidth = 0;
    int ascent = 0;
    // With "4 12 A 10 B 8" the space advances 4, the ascent is 12, A takes the image columns from
    // x 0 with width 10, and B those from x 10 with width 8.
    if (readInt(spaceWidth) && readInt(ascent)) {
        layer->mChars[0x20].mWidth = spaceWidth;   // the space
        layer->mAscent = ascent;
        int x = 0;
        unsigned char c = 0;
        int width = 0;
        // The list ends quietly at the end of the text or at the first character without a
        // readable width; records stored before that stay.
        while (readChar(c) && readInt(width)) {
            FontCharRecord& r = layer->mChars[c];
            r.mImageRect = Rect(x, 0, width, imageHeight);
            r.mWidth = width;
            x += width;
        }
    }
    // A letter without a width borrows its other case if that one has a width. In a font listing
    // only A to Z, 'a' is mapped to 'A'; letters missing in both cases keep their own mapping.
    for (int upper = 'A'; upper <= 'Z'; ++upper) {
        const int lower = upper - 'A' + 'a';
        if (layer->mChars[upper].mWidth == 0 && layer->mChars[lower].mWidth != 0)
            mCharMap[upper] = static_cast<uint8_t>(lower);
    }
    for (int lower = 'a'; lower <= 'z'; ++lower) {
        const int upper = lower - 'a' + 'A';
        if (layer->mChars[lower].mWidth == 0 && layer->mChars[upper].mWidth != 0)
            mCharMap[lower] = static_cast<uint8_t>(upper);
    }
    mLoaded = true;
    return true;
}

// Sets the output to null first, so it is never left stale on failure. A list in place of a name
// fails without a report here; ReadLayer reports it.
bool FontData::FindLayer(const DataElement& name, FontLayer** out)
{
    *out = nullptr;
    if (name.mIsList)
        return false;
    auto it = mLayerMap.find(UpperCase(static_cast<const SingleDataElement&>(name).mValue));
    if (it == mLayerMap.end())
        return ReportError("Undefined Layer");
    *out = it->second;
    return true;
}

// Appends a new layer, blank or copied from source, and registers it under key, which must already
// be upper-cased. An existing key would be redirected to the new layer, so the create commands
// check for duplicates first.
FontLayer* FontData::CreateLayerNamed(const std::string& key, const FontLayer* source)
{
    if (source)
        mLayers.push_back(*source);
    else
        mLayers.emplace_back(this);
    // The map can hold plain pointers because a std::list never moves its elements when more are
    // added.
    FontLayer* layer = &mLayers.back();
    layer->mOwner = this;
    mLayerMap[key] = layer;
    return layer;
}

// A relative file name is resolved against the folder of the descriptor, not the working
// directory.
bool FontData::LoadLayerImage(FontLayer& layer, const std::string& file)
{
    const std::string path = ResolveRelativePath(file, DirectoryOfPath(mSourcePath, false));
    bool isNew = false;
    if (!AcquireLayerImage(layer, path, &isNew))
        return false;
    // Only a newly loaded image is converted to a palette; one that was already shared is left as
    // it is for its other users.
    if (isNew) {
        if (MemoryImage* memory = AsMemoryImage(layer.mImage.GetImage()))
            memory->ConvertToPalette();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Commands

const FontData::CommandEntry FontData::kCommands[] = {
    {"Define", &FontData::CmdDefine},
    {"CreateHorzSpanRectList", &FontData::CmdCreateHorzSpanRectList},
    {"SetDefaultPointSize", &FontData::CmdSetDefaultPointSize},
    {"SetCharMap", &FontData::CmdSetCharMap},
    {"CreateLayer", &FontData::CmdCreateLayer},
    {"CreateLayerFrom", &FontData::CmdCreateLayerFrom},
    {"LayerRequireTags", &FontData::CmdLayerRequireTags},
    {"LayerExcludeTags", &FontData::CmdLayerExcludeTags},
    {"LayerPointRange", &FontData::CmdLayerPointRange},
    {"LayerSetPointSize", &FontData::CmdLayerSetPointSize},
    {"LayerSetHeight", &FontData::CmdLayerSetHeight},
    {"LayerSetImage", &FontData::CmdLayerSetImage},
    {"LayerSetDrawMode", &FontData::CmdLayerSetDrawMode},
    {"LayerSetColorMult", &FontData::CmdLayerSetColorMult},
    {"LayerSetColorAdd", &FontData::CmdLayerSetColorAdd},
    {"LayerSetAscent", &FontData::CmdLayerSetAscent},
    {"LayerSetAscentPadding", &FontData::CmdLayerSetAscentPadding},
    {"LayerSetLineSpacingOffset", &FontData::CmdLayerSetLineSpacingOffset},
    {"LayerSetOffset", &FontData::CmdLayerSetOffset},
    {"LayerSetCharWidths", &FontData::CmdLayerSetCharWidths},
    {"LayerSetSpacing", &FontData::CmdLayerSetSpacing},
    {"LayerSetImageMap", &FontData::CmdLayerSetImageMap},
    {"LayerSetCharOffsets", &FontData::CmdLayerSetCharOffsets},
    {"LayerSetKerningPairs", &FontData::CmdLayerSetKerningPairs},
    {"LayerSetBaseOrder", &FontData::CmdLayerSetBaseOrder},
    {"LayerSetCharOrders", &FontData::CmdLayerSetCharOrders},
};

// Command names match without regard to case. The handler receives the whole command with the name
// as element 0, so a size of 3 means two arguments.
bool FontData::ExecuteCommand(ListDataElement& command)
{
    if (command.Size() == 0 || command[0].mIsList)
        return ReportError("Unknown Command");
    const std::string& name = static_cast<const SingleDataElement&>(command[0]).mValue;
    for (const CommandEntry& entry : kCommands) {
        if (EqualTextNoCase(name, entry.name))
            return (this->*entry.handler)(command);
    }
    return ReportError("Unknown Command");
}

namespace {

const std::string kBadCount = "Invalid Number of Parameters";
const std::string kBadType = "Invalid Paramater Type";
const std::string kSizeMismatch = "List Size Mismatch";

// The element must not be a list: the cast is unchecked, so callers test mIsList first.
const std::string& TokenText(const DataElement& element)
{
    return static_cast<const SingleDataElement&>(element).mValue;
}

} // namespace

bool FontData::ReadLayer(const DataElement& element, FontLayer** out)
{
    if (FindLayer(element, out))
        return true;
    return ReportError(kBadType);
}

// Writes the output only on success, so a caller's default survives a failed read.
bool FontData::ReadInt(const DataElement& element, int* out)
{
    int32_t value = 0;
    if (element.mIsList || !ParseInteger(TokenText(element), value))
        return ReportError(kBadType);
    *out = value;
    return true;
}

// Accepts either a list of at least four fractions, where 1.0 stands for 255, or a single integer
// holding the packed color.
bool FontData::ReadColor(const DataElement& element, Color* out)
{
    if (element.mIsList) {
        std::vector<double> parts;
        if (!ToDoubleList(element, &parts) || parts.size() < 4)
            return ReportError(kBadType);
        // Truncated; fractions far outside 0..1 are held at the int range.
        auto part = [&](size_t i) {
            const double v = parts[i] * 255.0;
            return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
        };
        *out = Color(part(0), part(1), part(2), part(3));
        return true;
    }
    int value = 0;
    if (!ReadInt(element, &value))
        return false;
    *out = Color(static_cast<uint32_t>(value), false);
    return true;
}

// Pairs the two lists by index. A length mismatch fails before anything is applied, but an invalid
// entry does not stop the loop: the valid ones are still stored and one error is reported at the
// end.
template <typename T, typename Apply>
bool FontData::ForEachChar(const std::vector<std::string>& chars, const std::vector<T>& values, Apply apply)
{
    if (chars.size() != values.size())
        return ReportError(kSizeMismatch);
    bool allValid = true;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (!apply(chars[i], values[i]))
            allValid = false;
    }
    return allValid ? true : ReportError(kBadType);
}

// The member pointer selects which layer field to set, so commands of this shape share one check.
// The field changes only after both the layer and the number have been read.
bool FontData::SetLayerInt(ListDataElement& c, int32_t FontLayer::*field)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    int value = 0;
    if (!ReadLayer(c[1], &layer) || !ReadInt(c[2], &value))
        return false;
    layer->*field = value;
    return true;
}

bool FontData::CmdDefine(ListDataElement& c)
{
    return ExecuteDefine(c);
}

// Stores a define holding one rectangle per width, laid out from left to right. Only x, y and
// height of the given rectangle are used: with 0, 5, 100, 20 and widths 10 and 8 the result is 0,
// 5, 10, 20 and 10, 5, 8, 20.
bool FontData::CmdCreateHorzSpanRectList(ListDataElement& c)
{
    if (c.Size() != 4)
        return ReportError(kBadCount);
    if (c[1].mIsList)
        return ReportError(kBadType);
    std::vector<int> rect, widths;
    if (!ToIntList(c[2], &rect) || rect.size() != 4 || !ToIntList(c[3], &widths))
        return ReportError(kBadType);
    // Allocated only after all arguments have passed, so no failing return can leak the list.
    // mDefines takes ownership of it below.
    auto* list = new ListDataElement();
    int x = rect[0];
    for (int w : widths) {
        auto* entry = new ListDataElement();
        for (int v : {x, rect[1], w, rect[3]})
            entry->Append(new SingleDataElement(FormatText("%d", v)));
        list->Append(entry);
        x += w;
    }
    const std::string key = UpperCase(TokenText(c[1]));
    // Redefining a name frees the old value first, since mDefines owns its values. The rectangle
    // and widths were copied into vectors before, so they don't depend on it.
    auto old = mDefines.find(key);
    if (old != mDefines.end()) {
        delete old->second;
        old->second = list;
    } else {
        mDefines[key] = list;
    }
    return true;
}

bool FontData::CmdSetDefaultPointSize(ListDataElement& c)
{
    if (c.Size() != 2)
        return ReportError(kBadCount);
    int value = 0;
    if (!ReadInt(c[1], &value))
        return false;
    mDefaultPointSize = value;
    return true;
}

// Both lists must hold one-character texts; the first gives the characters to map and the second
// their replacements.
bool FontData::CmdSetCharMap(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    std::vector<std::string> from, to;
    if (!ToStringList(c[1], &from) || !ToStringList(c[2], &to))
        return ReportError(kBadType);
    return ForEachChar(from, to, [this](const std::string& a, const std::string& b) {
        if (a.size() != 1 || b.size() != 1)
            return false;
        // The unsigned cast keeps the index within 0 to 255. A signed char holding byte 233 would
        // otherwise index at -23.
        mCharMap[static_cast<unsigned char>(a[0])] = static_cast<uint8_t>(b[0]);
        return true;
    });
}

bool FontData::CmdCreateLayer(ListDataElement& c)
{
    if (c.Size() != 2)
        return ReportError(kBadCount);
    if (c[1].mIsList)
        return ReportError(kBadType);
    const std::string key = UpperCase(TokenText(c[1]));
    if (mLayerMap.count(key))
        return ReportError("Layer Already Exists");
    CreateLayerNamed(key, nullptr);
    return true;
}

// The new name comes first and the source second. The source must already exist, and later changes
// to its own fields do not reach the copy.
bool FontData::CmdCreateLayerFrom(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    if (c[1].mIsList)
        return ReportError(kBadType);
    FontLayer* source = nullptr;
    if (!ReadLayer(c[2], &source))
        return false;
    const std::string key = UpperCase(TokenText(c[1]));
    if (mLayerMap.count(key))
        return ReportError("Layer Already Exists");
    CreateLayerNamed(key, source);
    return true;
}

namespace {

// Adds to the tags already there, so repeated commands accumulate. The texts are converted first,
// which leaves tags untouched when the conversion fails.
bool AppendTags(DescParser& parser, const DataElement& value, std::vector<std::string>& tags)
{
    std::vector<std::string> texts;
    if (!parser.ToStringList(value, &texts))
        return false;
    for (const std::string& t : texts)
        tags.push_back(UpperCase(t));
    return true;
}

} // namespace

bool FontData::CmdLayerRequireTags(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    return AppendTags(*this, c[2], layer->mRequiredTags) ? true : ReportError(kBadType);
}

bool FontData::CmdLayerExcludeTags(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    return AppendTags(*this, c[2], layer->mExcludedTags) ? true : ReportError(kBadType);
}

// Both limits are read before either is stored, so a bad number leaves the old range in place.
bool FontData::CmdLayerPointRange(ListDataElement& c)
{
    if (c.Size() != 4)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    int low = 0, high = 0;
    if (!ReadLayer(c[1], &layer) || !ReadInt(c[2], &low) || !ReadInt(c[3], &high))
        return false;
    layer->mMinPointSize = low;
    layer->mMaxPointSize = high;
    return true;
}

bool FontData::CmdLayerSetPointSize(ListDataElement& c) { return SetLayerInt(c, &FontLayer::mPointSize); }
bool FontData::CmdLayerSetHeight(ListDataElement& c) { return SetLayerInt(c, &FontLayer::mHeight); }
bool FontData::CmdLayerSetAscent(ListDataElement& c) { return SetLayerInt(c, &FontLayer::mAscent); }
bool FontData::CmdLayerSetAscentPadding(ListDataElement& c) { return SetLayerInt(c, &FontLayer::mAscentPadding); }
bool FontData::CmdLayerSetSpacing(ListDataElement& c) { return SetLayerInt(c, &FontLayer::mSpacing); }
bool FontData::CmdLayerSetBaseOrder(ListDataElement& c) { return SetLayerInt(c, &FontLayer::mBaseOrder); }
bool FontData::CmdLayerSetLineSpacingOffset(ListDataElement& c)
{
    return SetLayerInt(c, &FontLayer::mLineSpacingOffset);
}

// Must run before LayerSetImageMap, which checks its rectangles against this image.
bool FontData::CmdLayerSetImage(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    std::string file;
    if (!ValueToText(c[2], &file))
        return ReportError(kBadType);
    if (!LoadLayerImage(*layer, file))
        return ReportError("Failed to Load Image");
    return true;
}

bool FontData::CmdLayerSetDrawMode(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    int mode = 0;
    if (!ReadLayer(c[1], &layer) || !ReadInt(c[2], &mode))
        return false;
    // Only 0 and 1 are accepted, so a command cannot put a layer back to its initial -1.
    if (mode != 0 && mode != 1)
        return ReportError(kBadType);
    layer->mDrawMode = mode;
    return true;
}

bool FontData::CmdLayerSetColorMult(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    Color color;
    if (!ReadLayer(c[1], &layer) || !ReadColor(c[2], &color))
        return false;
    layer->mColorMult = color;
    return true;
}

bool FontData::CmdLayerSetColorAdd(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    Color color;
    if (!ReadLayer(c[1], &layer) || !ReadColor(c[2], &color))
        return false;
    layer->mColorAdd = color;
    return true;
}

// Takes a list of exactly two integers, x and then y.
bool FontData::CmdLayerSetOffset(ListDataElement& c)
{
    if (c.Size() != 3)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    std::vector<int> offset;
    if (!ToIntList(c[2], &offset) || offset.size() != 2)
        return ReportError(kBadType);
    layer->mOffsetX = offset[0];
    layer->mOffsetY = offset[1];
    return true;
}

// Shared by the width and order commands. The two lists are matched by position, and each
// character text must be exactly one byte long.
bool FontData::SetPerCharValues(ListDataElement& c, int32_t FontCharRecord::*field)
{
    if (c.Size() != 4)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    std::vector<std::string> chars;
    std::vector<int> values;
    if (!ToStringList(c[2], &chars) || !ToIntList(c[3], &values))
        return ReportError(kBadType);
    return ForEachChar(chars, values, [layer, field](const std::string& ch, int value) {
        if (ch.size() != 1)
            return false;
        layer->mChars[static_cast<unsigned char>(ch[0])].*field = value;
        return true;
    });
}

bool FontData::CmdLayerSetCharWidths(ListDataElement& c)
{
    return SetPerCharValues(c, &FontCharRecord::mWidth);
}

bool FontData::CmdLayerSetCharOrders(ListDataElement& c)
{
    return SetPerCharValues(c, &FontCharRecord::mOrder);
}

// Each pair is a two-character text: "AV" with -2 stores -2 in the record of 'A' at index 'V', so
// the order of the letters matters.
bool FontData::CmdLayerSetKerningPairs(ListDataElement& c)
{
    if (c.Size() != 4)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    std::vector<std::string> pairs;
    std::vector<int> values;
    if (!ToStringList(c[2], &pairs) || !ToIntList(c[3], &values))
        return ReportError(kBadType);
    return ForEachChar(pairs, values, [layer](const std::string& pair, int value) {
        if (pair.size() != 2)
            return false;
        // Kerning is kept in 8 bits, so a value must lie within -128 to 127 to be stored
        // unchanged.
        layer->mChars[static_cast<unsigned char>(pair[0])].mKerning[static_cast<unsigned char>(pair[1])] =
            static_cast<int8_t>(value);
        return true;
    });
}

bool FontData::CmdLayerSetCharOffsets(ListDataElement& c)
{
    if (c.Size() != 4)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    std::vector<std::string> chars;
    // This local list owns the entries whose pointers are passed to ForEachChar, so it has to
    // outlive that call.
    ListDataElement offsets;
    if (!ToStringList(c[2], &chars) || !DataToList(c[3], &offsets))
        return ReportError(kBadType);
    return ForEachChar(chars, offsets.mChildren, [this, layer](const std::string& ch, const DataElement* entry) {
        std::vector<int> xy;
        if (ch.size() != 1 || !ToIntList(*entry, &xy) || xy.size() != 2)
            return false;
        FontCharRecord& r = layer->mChars[static_cast<unsigned char>(ch[0])];
        r.mOffsetX = xy[0];
        r.mOffsetY = xy[1];
        return true;
    });
}

// Assigns each listed character its rectangle in the layer's image and then derives the layer's
// default height. The sizes are compared here because this loop does not go through ForEachChar.
bool FontData::CmdLayerSetImageMap(ListDataElement& c)
{
    if (c.Size() != 4)
        return ReportError(kBadCount);
    FontLayer* layer = nullptr;
    if (!ReadLayer(c[1], &layer))
        return false;
    std::vector<std::string> chars;
    ListDataElement rects;
    if (!ToStringList(c[2], &chars) || !DataToList(c[3], &rects))
        return ReportError(kBadType);
    if (chars.size() != rects.Size())
        return ReportError(kSizeMismatch);
    Image* image = layer->mImage.GetImage();
    if (!image)
        return ReportError("Layer image not set");

    bool allValid = true;
    for (size_t i = 0; i < chars.size(); ++i) {
        std::vector<int> r;
        // A malformed entry is skipped and reported once after the loop, so the remaining
        // characters still get their rectangles.
        if (chars[i].size() != 1 || !ToIntList(rects[i], &r) || r.size() != 4) {
            allValid = false;
            continue;
        }
        // Sums in 64 bits: a huge width must not wrap into the image.
        if (r[0] < 0 || r[1] < 0 || static_cast<long long>(r[0]) + r[2] > image->GetWidth() ||
            static_cast<long long>(r[1]) + r[3] > image->GetHeight())
            return ReportError("Image rectangle out of bounds");
        layer->mChars[static_cast<unsigned char>(chars[i][0])].mImageRect = Rect(r[0], r[1], r[2], r[3]);
    }
    // Looks at all 256 records, including those set by earlier commands. A character 20 high with
    // a y offset of 3 counts as 23. Offsets are taken as they stand now, so LayerSetCharOffsets
    // affects this height only when it runs before this command.
    int tallest = 0;
    for (const FontCharRecord& record : layer->mChars)
        tallest = std::max(tallest, record.mImageRect.mHeight + record.mOffsetY);
    layer->mDefaultHeight = tallest;
    return allValid ? true : ReportError(kBadType);
}

} // namespace Vrim
