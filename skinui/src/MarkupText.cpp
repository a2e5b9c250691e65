/*
 * Draws text with inline tags for bold, italic, underline, colour, font and line breaks into a
 * rectangle on a device context. Layout walks the text once after language references are
 * expanded, cutting it at every tag and newline into runs of one font and colour, measuring each
 * with Extent and grouping the runs into lines. FontVariants builds the styled fonts those runs
 * need and holds them only while DrawMarkupText runs. DrawMarkupText sums the line heights to
 * place the block vertically, aligns each line horizontally and outputs its runs left to right
 * under a clip to the rectangle.
 */
#include "SkinUI/MarkupText.h"

#include "SkinUI/AttributeValues.h"
#include "SkinUI/GdiHandle.h"
#include "SkinUI/ResourceTables.h"
#include "SkinUI/SelectObject.h"
#include "SkinUI/TextDrawing.h"

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace SkinUI {

namespace {

// A stretch of text drawn in one font and colour; size is its measured extent, filled in when the
// run is flushed.
struct Run {
    std::wstring text;
    HFONT font = nullptr;
    DWORD color = 0;
    SIZE size{};
};

// size.cx is the sum of the run widths and size.cy the height of the tallest run; both feed the
// alignment in DrawMarkupText.
struct Line {
    std::vector<Run> runs;
    SIZE size{};
};

// Styled variants of the skin's fonts, made for one drawing.
class FontVariants {
public:
    explicit FontVariants(CResourceTables& resources) : resources_(resources) {}

    // Returns the skin font unchanged when no style is asked for; otherwise copies its LOGFONT,
    // applies the styles and caches the result per (id, bold, italic, underline), so later runs
    // with the same style reuse one handle. If CreateFontIndirectW fails, the base font is
    // returned and nothing is cached, so the next call tries again.
    HFONT Get(int id, bool bold, bool italic, bool underline)
    {
        const HFONT base = resources_.GetFont(id);
        if (!bold && !italic && !underline) return base;
        const auto key = std::make_tuple(id, bold, italic, underline);
        auto found = made_.find(key);
        if (found != made_.end()) return found->second.Get();
        LOGFONTW description{};
        ::GetObjectW(base, sizeof(description), &description);
        if (bold) description.lfWeight = FW_BOLD;
        if (italic) description.lfItalic = TRUE;
        if (underline) description.lfUnderline = TRUE;
        GdiHandle<HFONT> font(::CreateFontIndirectW(&description));
        if (!font) return base;
        const HFONT handle = font.Get();
        made_.emplace(key, std::move(font));
        return handle;
    }

private:
    CResourceTables& resources_;
    // The handles returned by Get stay valid only while this object lives.
    std::map<std::tuple<int, bool, bool, bool>, GdiHandle<HFONT>> made_;
};

// Measures the run in its own font; an empty run takes its height from the font's metrics, so a
// blank line between two newlines still gets one line of height.
SIZE Extent(HDC dc, const Run& run)
{
    SIZE size{};
    const CSelectObject selectFont(dc, run.font);
    ::GetTextExtentPoint32W(dc, run.text.c_str(), static_cast<int>(run.text.size()), &size);
    if (run.text.empty()) {
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    return size;
}

// Splits the text into lines of runs of one font and colour each.
std::vector<Line> Layout(HDC dc, FontVariants& fonts, const std::wstring& text, DWORD color, int font, UINT style)
{
    // Starts with one empty line; colors and fontIds are stacks whose bottom entry, the caller's
    // colour and font, is never popped because of the size checks at </c> and </f>, so back() is
    // always valid.
    std::vector<Line> lines(1);
    std::vector<DWORD> colors{color};
    std::vector<int> fontIds{font};
    // Counters rather than flags: <b><b> needs two </b> to end bold, and a surplus close is
    // clamped at zero.
    int bold = 0;
    int italic = 0;
    int underline = 0;
    Run run;
    // Ends the current run with the style in effect so far; it runs before each tag takes effect,
    // so the text before a tag keeps the old style. Example: "a<b>b</b>" yields a plain run "a"
    // and a bold run "b" on one line. With newLine set, even an empty run is measured so the line
    // gets a height, and a new line is opened unless DT_SINGLELINE is set, in which case later
    // text stays on the same line.
    const auto flush = [&](bool newLine) {
        run.font = fonts.Get(fontIds.back(), bold > 0, italic > 0, underline > 0);
        run.color = colors.back();
        if (!run.text.empty() || newLine) {
            run.size = Extent(dc, run);
            Line& line = lines.back();
            line.size.cx += run.size.cx;
            line.size.cy = std::max(line.size.cy, run.size.cy);
            // Empty runs add height only; they are never stored.
            if (!run.text.empty()) line.runs.push_back(run);
        }
        run.text.clear();
        if (newLine && (style & DT_SINGLELINE) == 0) lines.emplace_back();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            flush(true);
            continue;
        }
        if (c != L'<') {
            // Carriage returns are dropped, so "\r\n" breaks the line once.
            if (c != L'\r') run.text += c;
            continue;
        }
        // "<<" stands for a literal "<".
        if (i + 1 < text.size() && text[i + 1] == L'<') {
            run.text += L'<';
            ++i;
            continue;
        }
        const std::size_t end = text.find(L'>', i);
        // A "<" with no closing ">" is kept as text through the end of the string.
        if (end == std::wstring::npos) {
            run.text += text.substr(i);
            break;
        }
        // The tag is the text between the brackets: "<f 3>" gives "f 3", which pushes font id 3.
        const std::wstring tag = text.substr(i + 1, end - i - 1);
        i = end;
        // <n> breaks the line like a newline; every tag flushes first, including unknown ones,
        // which otherwise change nothing.
        flush(tag == L"n");
        if (tag == L"b") ++bold;
        else if (tag == L"/b") bold = std::max(0, bold - 1);
        else if (tag == L"i") ++italic;
        else if (tag == L"/i") italic = std::max(0, italic - 1);
        else if (tag == L"u") ++underline;
        else if (tag == L"/u") underline = std::max(0, underline - 1);
        else if (tag.compare(0, 2, L"c ") == 0) colors.push_back(ParseColor(tag.c_str() + 2));
        else if (tag == L"/c" && colors.size() > 1) colors.pop_back();
        else if (tag.compare(0, 2, L"f ") == 0) fontIds.push_back(static_cast<int>(std::wcstol(tag.c_str() + 2, nullptr, 10)));
        else if (tag == L"/f" && fontIds.size() > 1) fontIds.pop_back();
    }
    // Flushes the last run without opening another line.
    flush(false);
    return lines;
}

} // namespace

// Empty text draws nothing; of the style flags, DT_SINGLELINE, DT_VCENTER, DT_BOTTOM, DT_CENTER
// and DT_RIGHT are honoured here.
void DrawMarkupText(HDC dc, CResourceTables& resources, const RECT& rect, const std::wstring& text, DWORD color,
                    int font, UINT style)
{
    if (text.empty()) return;
    FontVariants fonts(resources);
    const std::vector<Line> lines = Layout(dc, fonts, ExpandLanguageReferences(text), color, font, style);
    int blockHeight = 0;
    for (const Line& line : lines) blockHeight += line.size.cy;
    // Example: a rectangle 100 high holding two lines of 16 leaves 68 free, so DT_VCENTER starts
    // at top + 34; a block taller than the rectangle starts at top and is clipped.
    const int freeHeight = (rect.bottom - rect.top) - blockHeight;
    int y = rect.top;
    if (freeHeight > 0 && (style & DT_VCENTER) != 0) y += freeHeight / 2;
    else if (freeHeight > 0 && (style & DT_BOTTOM) != 0) y += freeHeight;

    // RestoreDC undoes the clip, background mode, font and text colour changed below.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    ::SetBkMode(dc, TRANSPARENT);
    for (const Line& line : lines) {
        const int freeWidth = (rect.right - rect.left) - line.size.cx;
        int x = rect.left;
        if (freeWidth > 0 && (style & DT_CENTER) != 0) x += freeWidth / 2;
        else if (freeWidth > 0 && (style & DT_RIGHT) != 0) x += freeWidth;
        // run.color holds red in bits 16 to 23 and blue in bits 0 to 7, while RGB() puts red in
        // the low byte, so the bytes are taken apart and reordered for SetTextColor.
        for (const Run& run : line.runs) {
            ::SelectObject(dc, run.font);
            ::SetTextColor(dc, RGB((run.color >> 16) & 0xFF, (run.color >> 8) & 0xFF, run.color & 0xFF));
            // Runs of one line share its baseline at the bottom of the line.
            ::TextOutW(dc, x, y + line.size.cy - run.size.cy, run.text.c_str(), static_cast<int>(run.text.size()));
            x += run.size.cx;
        }
        // Lines stack with no spacing between them.
        y += line.size.cy;
    }
    ::RestoreDC(dc, saved);
}

} // namespace SkinUI
