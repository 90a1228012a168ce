/*
 * Turns a character stream into XML items, one for each ReadItem call. Characters come from the
 * push-back stack first and then from the open file, through the decoder chosen by its signature.
 * A state machine keyed on the item's type sorts them into name, attributes, text, instruction or
 * comment. The path of open tags lives in mSection between calls, and end tags are checked against
 * it. A failure sets mFailed, and ReadItem then refuses to go on until a source is set again.
 */
#include "files/XMLParser.h"

#include <cstdio>

#include "files/PakInterface.h"
#include "files/Utilities.h"

namespace Vrim {

namespace {

// The character of a numeric reference "#nnn" or "#xhh" (the text between '&' and ';'); 0 when
// the name is no such reference or names no character.
template <typename Text>
uint32_t NumericReference(const Text& text, size_t start, size_t length) {
    if (length < 2 || text[start] != '#')
        return 0;
    const bool hex = text[start + 1] == 'x';
    size_t k = hex ? 2 : 1;
    // A bare "#x" has a prefix but no digits, so it is no reference.
    if (k == length)
        return 0;
    uint32_t value = 0;
    for (; k < length; ++k) {
        const uint32_t c = static_cast<uint32_t>(text[start + k]);
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // Testing the range after each digit also prevents overflow: the old value is at most
        // 0x10FFFF, and 16 times that plus 15 still fits in 32 bits. For "#x41" the value goes 4,
        // then 4 * 16 + 1 = 65.
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF)
            return 0;
    }
    // Surrogate codes name no character by themselves. The 0 sends DecodeEntities on to its name
    // table, where nothing starts with '#', so the reference ends up as '&'.
    if (value >= 0xD800 && value <= 0xDFFF)
        return 0;
    return value;
}

// Replaces references in one pass over narrow or wide text. The output is not scanned again, so
// "&amp;lt;" yields "&lt;" and not '<'.
template <typename Text>
Text DecodeEntities(const Text& text) {
    struct Entity {
        const char* name;
        char character;
    };
    static const Entity kEntities[] = {
        {"lt", '<'}, {"amp", '&'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}, {"cr", '\n'},
    };
    Text out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t semicolon = text.find(static_cast<typename Text::value_type>(';'), i + 1);
        if (semicolon == Text::npos) {
            out.append(text, i, Text::npos);  // no later '&' has a ';' either
            break;
        }
        using Char = typename Text::value_type;
        // The default for a name that is not in the table: the whole reference, name and ';'
        // included, shrinks to a single '&'.
        Char replacement = '&';
        const size_t length = semicolon - i - 1;
        if (const uint32_t code = NumericReference(text, i + 1, length)) {
            // A character the text cannot hold (above 8 or 16 bits) becomes '?'.
            const uint32_t limit = sizeof(Char) == 1 ? 0xFF : 0xFFFF;
            // "&#8364;" is 0x20AC, which becomes '?' in a narrow text but is kept in a wide one.
            out += code <= limit ? static_cast<Char>(code) : Char('?');
            i = semicolon + 1;
            continue;
        }
        for (const Entity& e : kEntities) {
            size_t k = 0;
            while (e.name[k] && k < length &&
                   text[i + 1 + k] == static_cast<Char>(static_cast<unsigned char>(e.name[k])))
                ++k;
            // Both the reference and the table name must be used up, so neither "l" nor "ltx"
            // passes for "lt".
            if (k == length && e.name[k] == '\0') {
                replacement = static_cast<Char>(e.character);
                break;
            }
        }
        out += replacement;
        i = semicolon + 1;
    }
    return out;
}

bool IsWhite(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Tag names, text, instructions and comments keep just the low byte of a character. Attributes are
// collected wide and go through NarrowText instead.
char Low8(wchar_t c) { return static_cast<char>(static_cast<uint32_t>(c) & 0xFF); }

}  // namespace

std::string DecodeXmlEntities(const std::string& text) { return DecodeEntities(text); }
std::wstring DecodeXmlEntitiesW(const std::wstring& text) { return DecodeEntities(text); }

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() {
    if (mFile)
        PakFileClose(mFile);
}

// Clears the state that belongs to one source. The push-back stack and the reader are left alone,
// so callers set the stack themselves. Setting mAtStart again lets the Unicode readers look for a
// signature in the new source.
void XMLParser::ResetSource() {
    mSection.clear();
    mErrorText.clear();
    mCurrentLine = 1;
    mFailed = false;
    mAtStart = true;
    mSwapBytes = false;
}

// The earlier file is closed first, even if the new one then cannot be opened. In that case
// mFailed keeps ReadItem from running on with the old section.
bool XMLParser::OpenSourceFile(const std::string& fileName) {
    if (mFile) {
        PakFileClose(mFile);
        mFile = nullptr;
    }
    mFile = OpenDataFile(fileName, "r");
    if (!mFile) {
        mCurrentLine = 0;
        mErrorText = "Unable to open file " + fileName;
        mFailed = true;
        return false;
    }
    // FF FE or FE FF selects UTF-16, EF BB BF selects UTF-8, and anything else is read one byte
    // per character. The byte order is not recorded here, since ReadCharUtf16 finds it again from
    // the signature.
    if (!mKeepReader) {
        PakFileSeek(mFile, 0, SEEK_END);
        long length = PakFileTell(mFile);
        PakFileSeek(mFile, 0, SEEK_SET);
        mReader = Reader::Ascii;
        // The signature stays in the input; the readers skip it. Seeking back to the start, rather
        // than pushing the bytes back, also restores any carriage return the archive reader skipped.
        if (length >= 2) {
            int a = GetDataFileChar(mFile);
            int b = GetDataFileChar(mFile);
            if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF))
                mReader = Reader::Utf16;
            PakFileSeek(mFile, 0, SEEK_SET);
        }
        if (mReader != Reader::Utf16 && length >= 3) {
            int a = GetDataFileChar(mFile);
            int b = GetDataFileChar(mFile);
            int c = GetDataFileChar(mFile);
            if (a == 0xEF && b == 0xBB && c == 0xBF)
                mReader = Reader::Utf8;
            PakFileSeek(mFile, 0, SEEK_SET);
        }
    }
    mSourceName = fileName;
    mPushedBack.clear();
    ResetSource();
    return true;
}

void XMLParser::SetSourceTextW(const std::wstring& text) {
    ResetSource();
    // Stored back to front because NextChar pops from the end: "abc" is kept as c, b, a. The mask
    // below cuts characters to 16 bits, as the file readers do, where wchar_t is wider.
    mPushedBack.assign(text.rbegin(), text.rend());
    for (wchar_t& c : mPushedBack)
        c = static_cast<wchar_t>(static_cast<uint32_t>(c) & 0xFFFF);
}

void XMLParser::SetSourceText(const std::string& text) { SetSourceTextW(WidenText(text)); }

bool XMLParser::ReadByte(uint8_t* b) { return mFile && PakFileRead(b, 1, 1, mFile) == 1; }

bool XMLParser::ReadCharAscii(wchar_t* c, bool*) {
    uint8_t b;
    if (!ReadByte(&b))
        return false;
    *c = b;
    return true;
}

// A false return with the error flag untouched means the file ended between characters; with the
// flag set, the bytes were malformed. The loop repeats just to step over a signature.
bool XMLParser::ReadCharUtf8(wchar_t* c, bool* error) {
    for (;;) {
        uint8_t lead;
        if (!ReadByte(&lead))
            return false;
        // The lead byte gives the top bits and the number of bytes to follow. E2 82 AC starts with
        // 2 and two more bytes, then grows to 0x82 and 0x20AC. Bytes 0x80 to 0xBF cannot lead, and
        // 0xFC and above are refused.
        uint32_t value;
        int more;
        if (lead < 0x80) {
            value = lead;
            more = 0;
        } else if (lead < 0xC0 || lead >= 0xFC) {
            *error = true;
            return false;
        } else if (lead < 0xE0) {
            value = lead & 0x1F;
            more = 1;
        } else if (lead < 0xF0) {
            value = lead & 0x0F;
            more = 2;
        } else if (lead < 0xF8) {
            value = lead & 0x07;
            more = 3;
        } else {
            value = lead & 0x03;
            more = 4;
        }
        // C0 and C1 would spell values below 0x80 in two bytes, though one is enough.
        if (more == 1 && lead < 0xC2) {
            *error = true;
            return false;
        }
        for (int i = 0; i < more; ++i) {
            uint8_t next;
            // Unlike at the lead byte, the end of the file is an error here because the character
            // is incomplete.
            if (!ReadByte(&next) || (next & 0xC0) != 0x80) {
                *error = true;
                return false;
            }
            // The first following byte already shows whether a longer form is needlessly long: E0
            // 9F BF would be 0x7FF, which fits in two bytes.
            if (i == 0 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xF0 && next < 0x90) ||
                           (lead == 0xF8 && next < 0x88))) {
                *error = true;
                return false;
            }
            value = (value << 6) | (next & 0x3F);
        }
        if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) {
            *error = true;
            return false;
        }
        // U+FEFF is dropped as a signature just at the very start; later in the input it is
        // delivered like other characters.
        bool skip = value == 0xFEFF && mAtStart;
        mAtStart = false;
        if (skip)
            continue;
        *c = static_cast<wchar_t>(value & 0xFFFF);  // characters are 16-bit here
        return true;
    }
}

// This reader never sets the error flag. A short read, or a surrogate not followed by a low one,
// looks like the end of the input to ReadItem.
bool XMLParser::ReadCharUtf16(wchar_t* c, bool*) {
    auto readUnit = [this](uint32_t* unit) {
        uint8_t bytes[2];
        if (!mFile || PakFileRead(bytes, 1, 2, mFile) != 2)
            return false;
        *unit = mSwapBytes ? (bytes[0] << 8 | bytes[1]) : (bytes[1] << 8 | bytes[0]);
        return true;
    };
    uint32_t unit;
    for (;;) {
        if (!readUnit(&unit))
            return false;
        if (!mAtStart)
            break;
        // The first unit is read low byte first. The bytes FE FF then give 0xFFFE, which shows
        // that the order must be swapped from here on. A first unit that is no signature is kept
        // as a character.
        mAtStart = false;
        if (unit == 0xFEFF)
            mSwapBytes = false;
        else if (unit == 0xFFFE)
            mSwapBytes = true;
        else
            break;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        uint32_t low;
        if (!readUnit(&low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        // D83D DE00 combines to 0x1F600, and the 16-bit cut below stores 0xF600. Both units must
        // be consumed together, or the second would be read as a character of its own.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    *c = static_cast<wchar_t>(unit & 0xFFFF);
    return true;
}

// The stack comes before the file, so a '<' or an end tag put back by ReadItem is seen before the
// file goes on. Text sources live entirely on the stack.
bool XMLParser::NextChar(wchar_t* c, bool* error) {
    if (!mPushedBack.empty()) {
        *c = mPushedBack.back();
        mPushedBack.pop_back();
        return true;
    }
    if (!mFile)
        return false;
    switch (mReader) {
    case Reader::Ascii:
        return ReadCharAscii(c, error);
    case Reader::Utf8:
        return ReadCharUtf8(c, error);
    case Reader::Utf16:
        return ReadCharUtf16(c, error);
    }
    return false;
}

// Pushes the last character first so that the text is read in its written order. The step through
// unsigned char keeps bytes above 127 from turning negative.
void XMLParser::PushBack(const std::string& text) {
    for (auto it = text.rbegin(); it != text.rend(); ++it)
        mPushedBack.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*it)));
}

// Returns false so that ReadItem can record the failure and leave in one statement.
bool XMLParser::Fail(const std::string& text) {
    mFailed = true;
    mErrorText = text;
    return false;
}

void XMLParser::StoreAttribute(XmlItem* item, const std::string& name, const std::string& value) {
    item->mAttributes[name] = value;
    // A '/' standing alone between attributes, as in <a / b>, enters the map but stays out of the
    // order list.
    if (name != "/")
        item->mAttributeOrder.push_back(name);
}

// Fills the item and returns true, or returns false both at the end of the input and on failure;
// HasFailed tells the two apart. The item's old contents are lost unless the parser had already
// failed on entry.
bool XMLParser::ReadItem(XmlItem* item) {
    if (mFailed)
        return false;
    *item = XmlItem();
    // This is the path before the item takes effect. For <b> inside <a>, the start item reports
    // "a", while the text in it and its end item report "a/b".
    item->mSection = mSection;

    bool inQuotes = false;
    // Marks a closed pair of quotes, so that b="" counts as a finished attribute although its
    // value is empty.
    bool seenQuote = false;
    // White space is remembered, not stored, until an ordinary character follows. In text, a run
    // therefore shrinks to one space and the ends are trimmed: "  x \n y " gives "x y".
    bool pendingSpace = false;
    bool inAttributes = false;
    bool seenEquals = false;
    std::wstring attributeName;
    std::wstring attributeValue;

    // Files the attribute collected so far and resets its buffers for the next one. It returns the
    // decoded name, which is the key in the item's map.
    auto store = [&]() {
        std::string name = NarrowText(DecodeXmlEntitiesW(attributeName));
        std::string value = NarrowText(DecodeXmlEntitiesW(attributeValue));
        StoreAttribute(item, name, value);
        attributeName.clear();
        attributeValue.clear();
        seenEquals = false;
        return name;
    };

    for (;;) {
        bool finished = false;
        wchar_t ch;
        bool encodingError = false;
        if (!NextChar(&ch, &encodingError)) {
            if (encodingError)
                Fail("Illegal Character");
            // White space after the last tag leaves the type at XmlItemNone, so the input ends
            // without an error. Ending inside a tag, comment or text is a failure.
            if (item->mType != XmlItemNone)
                Fail("Unexpected End of File");
            return false;
        }
        const uint32_t c = static_cast<uint32_t>(ch);
        if (c == '\n')
            ++mCurrentLine;

        if (item->mType == XmlItemComment) {
            item->mInstruction += Low8(ch);
            const std::string& text = item->mInstruction;
            // Characters are gathered raw, and the closing mark is recognised by looking back over
            // the last three, which are then cut off.
            if (c == '>' && text.size() >= 3 && text.compare(text.size() - 3, 3, "-->") == 0) {
                item->mInstruction.resize(text.size() - 3);
                finished = true;
            }
        } else if (item->mType == XmlItemInstruction) {
            // The target name runs up to the first white space, and everything from that space on
            // goes to mInstruction. <?xml version="1.0"?> gives the value "xml" and an instruction
            // that begins with a space. The closing "?>" is cut from whichever of the two was
            // being filled.
            std::string& target = item->mInstruction.empty() && !IsWhite(c) ? item->mValue : item->mInstruction;
            target += Low8(ch);
            if (c == '>' && target.size() >= 2 && target[target.size() - 2] == '?') {
                target.resize(target.size() - 2);
                finished = true;
            }
        } else {
            bool ordinary = false;
            if (c == '"') {
                inQuotes = !inQuotes;
                if (!inQuotes)
                    seenQuote = true;
                // Quotes are kept as characters in text but only delimit values in tags. While
                // they are open, '<', '>' and white space lose their special meaning.
                ordinary = item->mType == XmlItemText || item->mType == XmlItemNone;
            } else if (inQuotes) {
                ordinary = true;
            } else if (c == '<') {
                if (item->mType == XmlItemText) {
                    // The '<' that ends a text belongs to the next item, so it is put back for the
                    // next call.
                    mPushedBack.push_back(L'<');
                    finished = true;
                } else if (item->mType == XmlItemNone) {
                    // A provisional type: the characters that follow may still turn it into an end
                    // tag, an instruction or a comment.
                    item->mType = XmlItemStart;
                } else {
                    return Fail("Unexpected '<'");
                }
            } else if (c == '>') {
                if (item->mType == XmlItemStart) {
                    // The '/' of an empty element sits in whichever piece was being read: the tag
                    // name in <a/>, a flag in <a b/>, a value in <a b=1/>, or alone in <a b />.
                    // The branches below strip it and set this flag.
                    bool empty = false;
                    if (attributeName == L"/") {
                        attributeName.clear();
                        attributeValue.clear();
                        empty = true;
                    } else {
                        bool storedHere = false;
                        std::string storedName;
                        // A flag attribute (no '=') written right before "/>" ends the element.
                        if (!seenEquals && attributeName.size() > 1 && attributeName.back() == L'/') {
                            attributeName.pop_back();
                            empty = true;
                        }
                        if (!attributeName.empty()) {
                            storedName = store();
                            storedHere = true;
                        }
                        if (storedHere) {
                            std::string value = item->mAttributes[storedName];
                            if (!value.empty() && value.back() == '/') {
                                value.pop_back();
                                StoreAttribute(item, storedName, DecodeXmlEntities(value));
                                empty = true;
                            }
                        } else if (!item->mValue.empty() && item->mValue.back() == '/') {
                            item->mValue.pop_back();
                            empty = true;
                        }
                    }
                    // Putting "</a>" back makes the next call return an end item, so callers get
                    // the same pair for <a/> as for <a></a>. The '/' must be gone from the name by
                    // now, as the name also enters the path.
                    if (empty)
                        PushBack("</" + item->mValue + ">");
                    mSection = mSection.empty() ? item->mValue : mSection + "/" + item->mValue;
                    finished = true;
                } else if (item->mType == XmlItemEnd) {
                    size_t slash = mSection.rfind('/');
                    std::string component = slash == std::string::npos ? mSection : mSection.substr(slash + 1);
                    if (mSection.empty())
                        return Fail("Unexpected End");
                    if (component != item->mValue)
                        return Fail("End '" + item->mValue + "' Doesn't Match Start '" + component + "'");
                    // Closing b in "a/b" leaves "a", and closing the outermost tag leaves an empty
                    // path.
                    mSection.resize(slash == std::string::npos ? 0 : slash);
                    finished = true;
                } else {
                    return Fail("Unexpected '>'");
                }
            } else if (c == '/' && item->mType == XmlItemStart && item->mValue.empty()) {
                // The kind of tag is settled only while its name is empty; a later '/' is an
                // ordinary character.
                item->mType = XmlItemEnd;
            } else if (c == '?' && item->mType == XmlItemStart && item->mValue.empty()) {
                item->mType = XmlItemInstruction;
            } else if (IsWhite(c & 0xFF)) {
                if (!item->mValue.empty())
                    pendingSpace = true;
                // The white space after "!--" starts the comment and is not part of its text.
                if (item->mType == XmlItemStart && item->mValue == "!--")
                    item->mType = XmlItemComment;
            } else if (c <= 32) {
                // Other control characters are refused here, but pass inside quotes, comments and
                // instructions.
                return Fail("Illegal Character");
            } else {
                ordinary = true;
            }

            if (ordinary) {
                if (item->mType == XmlItemNone)
                    item->mType = XmlItemText;
                if (item->mType == XmlItemText || item->mType == XmlItemEnd) {
                    if (pendingSpace) {
                        item->mValue += ' ';
                        pendingSpace = false;
                    }
                    item->mValue += Low8(ch);
                } else if (item->mType == XmlItemStart) {
                    if (pendingSpace) {
                        // The first gap ends the tag name, and later ones end a flag or a finished
                        // value. A gap before '=' or between '=' and its value ends nothing, so b
                        // = "1" is one attribute.
                        if (!inAttributes) {
                            inAttributes = true;
                        } else if (!seenEquals) {
                            if (c != '=')
                                store();
                        } else if (!attributeValue.empty() || seenQuote) {
                            store();
                        }
                        pendingSpace = false;
                    }
                    if (!inAttributes) {
                        item->mValue += Low8(ch);
                    } else if (c == '=') {
                        seenEquals = true;
                        seenQuote = false;
                    } else if (seenEquals) {
                        attributeValue += ch;
                    } else {
                        attributeName += ch;
                    }
                }
            }
        }

        if (!finished)
            continue;
        if (!attributeName.empty())
            store();
        // Decoding waits until the markup has been recognised, so "&lt;b&gt;" arrives as the text
        // "<b>" and not as a tag. The path and the end-tag check use the name as written.
        item->mValue = DecodeXmlEntities(item->mValue);
        // A dropped comment does not end the call. The item and the local flags must be as fresh
        // as on entry, because the same loop goes on to read the next item.
        if (item->mType == XmlItemComment && !mKeepComments) {
            *item = XmlItem();
            item->mSection = mSection;
            inQuotes = seenQuote = pendingSpace = inAttributes = seenEquals = false;
            attributeName.clear();
            attributeValue.clear();
            continue;
        }
        return true;
    }
}

}  // namespace Vrim
