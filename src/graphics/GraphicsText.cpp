// Colour-coded single-line text and word-wrapped text of the drawing context.
#include "graphics/Graphics.h"

#include <algorithm>
#include <cmath>

#include "graphics/Font.h"

namespace Vrim {

namespace {

// A character that is no hex digit counts as 0, so a malformed code still decodes to some colour
// and the text after it is still drawn.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// The 24-bit colour of the code starting at text[i] ("^" included); at least eight characters remain.
uint32_t DecodeColorCode(const std::string& text, size_t i, int32_t restoreColor)
{
    // The letter o is no hex digit, so it is enough to tell the word form from the hex form;
    // another word that begins with it gives black.
    if (text[i + 1] == 'o')
        return text.compare(i + 1, 6, "oldclr") == 0 ? uint32_t(restoreColor) & 0xFFFFFF : 0;
    uint32_t value = 0;
    // Each digit shifts the earlier ones up four bits, so "^FF8000^" gives 0xFF8000 with red in
    // bits 16 to 23, where the caller picks it out.
    for (size_t k = 1; k <= 6; ++k)
        value = value << 4 | uint32_t(HexDigit(text[i + k]));
    return value;
}

int32_t Packed(const Color& c)
{
    // Opaque white packs to 0xFFFFFFFF, which reads as -1 in an int32_t, the same value that
    // stands for "colour at the call" in restoreColor.
    return int32_t(uint32_t(c.mAlpha) << 24 | uint32_t(c.mRed) << 16 | uint32_t(c.mGreen) << 8 | uint32_t(c.mBlue));
}

} // namespace

// Collects plain characters into a segment and flushes it at each colour code, with the pen moved
// on by the segment's width. When drawing, mColor is left at the last code's colour, with its
// alpha unchanged; DrawWrappedText relies on this to carry a colour into the next line and puts
// the original back itself. With draw false the colour stays untouched.
int Graphics::DrawColorCodedText(const std::string& text, int x, int y, int width, int justification, bool draw,
                                 int start, int length, int32_t restoreColor)
{
    if (!mFont)
        return 0;
    if (restoreColor == -1)
        restoreColor = Packed(mColor);
    // The width has to be known before the first segment is placed, so the same range is first run
    // without drawing. Passing -1 and false ends the recursion after one level. With width 100 and
    // text 40 wide, x moves by 30 when centred and by 60 when right-aligned.
    if (draw && (justification == 0 || justification == 1)) {
        int w = DrawColorCodedText(text, x, y, width, -1, false, start, length, restoreColor);
        x += justification == 0 ? (width - w) / 2 : width - w;
    }
    const int textLength = int(text.size());
    // The sum is made in 64 bits so that a large start plus a large length cannot overflow before
    // it is cut to the text's end.
    const int end = length < 0 ? textLength : int(std::min<int64_t>(int64_t(std::max(start, 0)) + length, textLength));
    std::string segment;
    int advance = 0;
    for (int i = std::max(start, 0); i < end;) {
        char c = text[size_t(i)];
        if (c != '^' || !mColorCodesEnabled) {
            segment += c;
            ++i;
            continue;
        }
        // A doubled caret puts one caret into the segment and uses up two characters; both must
        // lie inside the range.
        if (i + 1 < end && text[size_t(i) + 1] == '^') {
            segment += '^';
            i += 2;
            continue;
        }
        if (i > end - 8) // a code cut short: the rest of the range is left out
            break;
        uint32_t value = DecodeColorCode(text, size_t(i), restoreColor);
        // The segment is drawn before mColor changes, since a code applies only to the text after
        // it.
        if (draw) {
            mFont->DrawString(this, x + advance, y, segment, mColor, mClipRect);
            mColor.mRed = int32_t((value >> 16) & 0xFF);
            mColor.mGreen = int32_t((value >> 8) & 0xFF);
            mColor.mBlue = int32_t(value & 0xFF);
        }
        advance += mFont->GetStringWidth(segment);
        segment.clear();
        i += 8;
    }
    if (draw)
        mFont->DrawString(this, x + advance, y, segment, mColor, mClipRect);
    return advance + mFont->GetStringWidth(segment);
}

// Adds up character widths until a line overflows, then breaks at the last space or newline, or in
// front of the overflowing character when the line has neither. Scanning resumes at the start of
// the next line with a fresh width. The lines are drawn by DrawColorCodedText, whose colour
// changes run on from one drawn line to the next until the original is put back at the end.
int Graphics::DrawWrappedText(const Rect& rect, const std::string& text, int lineSpacing, int justification,
                              int* maxWidthOut, int maxChars, int* lastLineWidth)
{
    if (!mFont)
        return 0;
    const Color original = mColor;
    int32_t restore = Packed(original);
    // Dropping the alpha loses nothing, because DecodeColorCode keeps just the low 24 bits: opaque
    // white becomes 0x00FFFFFF and still restores as white.
    if ((uint32_t(restore) >> 24) == 0xFF) // so that the packed colour can never read as -1
        restore &= 0x00FFFFFF;
    if (lineSpacing == -1)
        lineSpacing = mFont->GetLineSpacing();
    const int length = int(text.size());
    if (maxChars < 0)
        maxChars = length;

    // Offsets are those of the baseline, so the first line sits its ascent, less the padding,
    // below the top of the rectangle.
    int yOffset = mFont->GetAscent() - mFont->GetAscentPadding();
    int lineStart = 0;
    int lastSpace = -1;
    char prev = 0;
    int xOffset = lastLineWidth ? *lastLineWidth : 0;
    int curWidth = xOffset;
    int maxWidth = 0;
    char lastExamined = 0;
    bool stopped = false;

    auto drawLine = [&](int from, int count) {
        return DrawColorCodedText(text, rect.mX + xOffset, rect.mY + yOffset, rect.mWidth, justification, true, from,
                                  count, restore);
    };

    for (int i = 0; i < length;) {
        char c = text[size_t(i)];
        // A code is stepped over whole and adds no width. For a doubled caret the index moves to
        // the second one, which is then measured as an ordinary character.
        if (c == '^' && mColorCodesEnabled && i + 1 < length) {
            if (text[size_t(i) + 1] == '^') {
                ++i;
            } else {
                i += 8;
                continue;
            }
        }
        lastExamined = c;
        if (c == ' ') {
            lastSpace = i;
        } else if (c == '\n') {
            // A newline is handled as an overflow: the width is pushed past the limit and the
            // newline itself becomes the break position.
            curWidth = rect.mWidth + 1;
            lastSpace = i;
        }
        curWidth += mFont->GetCharWidthKerned(c, prev);
        prev = c;
        if (curWidth <= rect.mWidth) {
            ++i;
            continue;
        }

        int next;
        if (lastSpace >= 0) {
            float baseline = float(rect.mY + yOffset) + mTransY;
            // The baseline may lie up to one line spacing below the clip, as glyphs rise above it.
            // Lines outside that range are not drawn but still take up height.
            int line = int(std::trunc(baseline));
            if (line >= mClipRect.mY && line < mClipRect.mY + mClipRect.mHeight + lineSpacing) {
                // maxChars counts from the start of the text, not of the line. With maxChars 10, a
                // line from 8 to 15 draws two characters, and later lines get a count of zero or
                // less.
                int count = lastSpace > maxChars ? maxChars - lineStart : lastSpace - lineStart;
                if (count > 0)
                    drawLine(lineStart, count);
            }
            if (xOffset + curWidth < 0) {
                stopped = true;
                break;
            }
            maxWidth = std::max(maxWidth, xOffset + curWidth);
            // The spaces at a wrap are swallowed so that the next line starts with a word; after a
            // newline they stay as the writer's indentation.
            next = lastSpace + 1;
            if (c != '\n')
                while (next < length && text[size_t(next)] == ' ')
                    ++next;
        } else {
            // Without this step a rectangle narrower than one character would yield an empty line
            // and the loop would not move on.
            if (i < lineStart + 1)
                ++i; // a line holds at least one character
            int count = i > maxChars ? maxChars - lineStart : i - lineStart;
            if (count <= 0) {
                stopped = true;
                break;
            }
            int w = drawLine(lineStart, count);
            if (w < 0) {
                stopped = true;
                break;
            }
            if (maxWidthOut)
                *maxWidthOut = std::max(*maxWidthOut, w);
            if (lastLineWidth)
                *lastLineWidth = w;
            maxWidth = std::max(maxWidth, w);
            next = i;
        }
        yOffset += lineSpacing;
        curWidth = 0;
        lastSpace = -1;
        prev = 0;
        xOffset = 0;
        lineStart = next;
        i = next;
    }

    // What is left after the loop fitted its line and so was not drawn yet.
    if (!stopped) {
        if (lineStart < length) {
            int count = length > maxChars ? maxChars - lineStart : length - lineStart;
            if (count > 0) {
                int w = drawLine(lineStart, count);
                if (w >= 0) {
                    maxWidth = std::max(maxWidth, w);
                    if (maxWidthOut)
                        *maxWidthOut = std::max(*maxWidthOut, w);
                    if (lastLineWidth)
                        *lastLineWidth = w;
                    yOffset += lineSpacing;
                }
            }
        } else if (lastExamined == '\n') {
            yOffset += lineSpacing;
            if (lastLineWidth)
                *lastLineWidth = 0;
        }
    }

    mColor = original;
    if (maxWidthOut)
        *maxWidthOut = maxWidth;
    // yOffset already stands one spacing past the last line. With ascent 10, no padding, spacing
    // 12 and descent 3, two lines leave it at 34, and the height is 3 + 34 - 12 = 25.
    return mFont->GetDescent() + yOffset - lineSpacing;
}

int Graphics::MeasureWrappedTextHeight(int width, const std::string& text, int lineSpacing, int* maxWidthOut)
{
    // Runs the real layout on a context without an image, so measuring and drawing break lines by
    // the same code and this context's colour stays untouched. Only the font is carried over.
    Graphics measure(nullptr);
    measure.SetFont(mFont);
    return measure.DrawWrappedText(Rect(0, 0, width, 0), text, lineSpacing, -1, maxWidthOut, -1, nullptr);
}

} // namespace Vrim
