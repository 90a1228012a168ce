// Texts from the property files reach the colour-code and word-wrap writers.
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Rect.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Vrim;

namespace {

// Widths from the character code; draws by measuring every character it is given.
class MeasuringFont : public Font {
public:
    MeasuringFont()
    {
        mAscent = 9;
        mAscentPadding = 2;
        mHeight = 12;
        mLineSpacingOffset = 1;
    }
    // The sum of the single widths, with no kerning, so a text split at any place has the same
    // total. It is negative for a text made only of characters of width -1.
    int GetStringWidth(const std::string& text) override
    {
        int w = 0;
        for (char c : text)
            w += GetCharWidth(c);
        return w;
    }
    // Widths run from -1 to 11: 'A' is 65, a multiple of 13, and gives -1, while 'B' gives 0. The
    // cast keeps bytes above 127 from giving a negative remainder.
    int GetCharWidth(char c) override { return (static_cast<unsigned char>(c) % 13) - 1; }
    void DrawString(Graphics*, int, int, const std::string& text, const Color&, const Rect&) override
    {
        // The volatile sum forces a real read of each character.
        volatile size_t sink = 0;
        for (char c : text)
            sink = sink + static_cast<unsigned char>(c);
    }
    Font* Clone() override { return new MeasuringFont(*this); }
};

} // namespace

// Input: width, justification, max characters, flags, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first four bytes are the settings; the text after them may be empty.
    if (size < 4)
        return 0;
    static Image target;
    MeasuringFont font;
    Graphics g(&target);
    g.SetFont(&font);
    // Ranges from -20 to 235, so zero and negative widths are tried too.
    int width = data[0] - 20;
    int justification = int(data[1] % 3) - 1;
    // 255 stands for -1, and other bytes give a limit of 0 to 254.
    int maxChars = data[2] == 255 ? -1 : data[2];
    g.SetColorCodesEnabled(!(data[3] & 1));
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    // The flag byte is shared out: bit 0 turns colour codes off, bit 1 picks -1 over 7 for the
    // line spacing, and the top four bits give a starting last width of 0 to 15.
    int maxWidth = 0, lastWidth = data[3] >> 4;
    g.DrawWrappedText(Rect(0, 0, width, 0), text, (data[3] & 2) ? -1 : 7, justification, &maxWidth, maxChars,
                      &lastWidth);
    g.DrawColorCodedText(text, 0, 0, width, justification, true, data[2] % 7, int(data[1]) - 128);
    g.MeasureWrappedTextHeight(width, text);
    return 0;
}
