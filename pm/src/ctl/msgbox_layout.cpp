// The message box's text wrapped into lines, and the box's size.
#include <algorithm>
#include <cmath>

#include "ctl/text.h"
#include "ctl/look.h"
#include "ctl/msgbox.h"
#include "ctl/msgbox_registry.h"

namespace pm::ctl::msgbox {

namespace {

// The break is made at the last blank of a run, so earlier blanks of that run are still at the
// line's end and are cut here.
std::string_view trimRight(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Fills each line character by character until the next one would pass width, then goes back to
// the last blank seen. With characters 1 wide and width 2, "ab cd" gives "ab" and "cd".
void wrapParagraph(std::string_view p, double width, std::vector<std::string> &out) {
    size_t start = 0;
    for (;;) {
        double x = 0;
        size_t i = start, blank = std::string_view::npos;
        while (i < p.size()) {
            size_t n = text::characterLength(p, i);
            // Noted before the width test, so a blank that itself does not fit still serves as the
            // break, and the whole word before it stays on the line.
            if (p[i] == ' ') blank = i;
            double w = text::width(p.substr(i, n));
            // The first character of a line is taken even if it is wider than width; without i >
            // start the loop would never advance.
            if (x + w > width && i > start) break;
            x += w;
            i += n;
        }
        // An empty paragraph comes here at once and adds an empty line, which keeps blank lines in
        // the text visible.
        if (i >= p.size()) {
            out.emplace_back(p.substr(start));
            return;
        }
        if (blank != std::string_view::npos && blank > start) {
            out.emplace_back(trimRight(p.substr(start, blank - start)));
            start = blank;
        } else {
            out.emplace_back(p.substr(start, i - start));  // a word wider than a line
            start = i;
        }
        while (start < p.size() && p[start] == ' ') ++start;
        // Blanks at a break are dropped; if nothing else is left, no further line is added.
        if (start >= p.size()) return;
    }
}

// The text's lines: split at line feeds, a carriage return at the end of
// one left out.
std::vector<std::string_view> paragraphs(std::string_view text) {
    // The result has at least one entry, even for an empty text, and shownText relies on that for
    // lines[0]. A line feed at the very end adds an empty last entry. The views point into the
    // caller's text.
    std::vector<std::string_view> out;
    for (;;) {
        size_t end = text.find('\n');
        std::string_view paragraph = text.substr(0, end);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        out.push_back(paragraph);
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

std::vector<std::string> wrap(const std::string &text, double width) {
    std::vector<std::string> lines;
    for (std::string_view paragraph : paragraphs(text)) wrapParagraph(paragraph, width, lines);
    return lines;
}

std::string shownText(const std::string &text) {
    std::vector<std::string_view> lines = paragraphs(text);
    std::string out = text::shown(lines[0]).str();
    for (size_t i = 1; i < lines.size(); ++i) {
        out += '\n';
        out += text::shown(lines[i]).str();
    }
    return out;
}

ULONG MsgBox::dismissal() const {
    for (const Button &b : buttons)
        if (b.id == MBID_CANCEL) return MBID_CANCEL;
    return buttons.empty() ? MBID_ERROR : buttons.front().id;
}

// Just the low four bits choose the buttons. An empty list makes WinMessageBox fail with
// PMERR_INVALID_PARAMETER.
std::vector<Button> buttonsFor(ULONG style) {
    switch (style & 0x000F) {
    case MB_OK:
        return {{"OK", MBID_OK, {}}};
    case MB_OKCANCEL:
        return {{"OK", MBID_OK, {}}, {"Cancel", MBID_CANCEL, {}}};
    case MB_CANCEL:
        return {{"Cancel", MBID_CANCEL, {}}};
    case MB_ENTER:
        return {{"Enter", MBID_ENTER, {}}};
    default:
        return {};
    }
}

// The buttons must be set before this call: their labels count towards the width, and their
// rectangles are filled in here.
void layout(MsgBox &box, int screenWidth, int screenHeight) {
    box.lines = wrap(box.text, kTextWidth);
    double textWidth = 0;
    for (const std::string &line : box.lines) textWidth = std::max(textWidth, text::width(line));
    int buttonsWidth = 0;
    std::vector<int> widths;
    for (const Button &b : box.buttons) {
        widths.push_back(std::max(kButtonWidth, (int)std::ceil(look::textWidth(text::shown(b.label))) + 2 * kMargin));
        buttonsWidth += widths.back();
    }
    // The test for empty keeps size() - 1 from wrapping round, as the size is unsigned.
    if (!widths.empty()) buttonsWidth += (int)(widths.size() - 1) * kButtonGap;
    // The caption widens the box up to the text's width; past that it is cut.
    int captionWidth =
        std::min((int)std::ceil(look::textWidth(text::shown(box.caption), true)), kTextWidth) + 2 * kMargin;
    int inner = std::max({(int)std::ceil(textWidth), buttonsWidth, captionWidth - 2 * kMargin});
    // A lone 72-wide button with a shorter text and caption gives 72 + 26 = 98, raised to 160. On
    // a screen narrower than kMinWidth the lower bound shrinks too, as clamp needs its bounds in
    // order.
    box.cx = std::clamp(inner + 2 * (kMargin + kBorder), std::min(kMinWidth, screenWidth), std::max(screenWidth, 1));
    int textHeight = (int)box.lines.size() * look::kLineHeight;
    box.cy = std::min(kBorder + kTitleHeight + kMargin + textHeight + kMargin + kButtonHeight + kMargin + kBorder,
                      std::max(screenHeight, 1));
    // The buttons in a row, centred along the bottom edge.
    int x = (box.cx - buttonsWidth) / 2, y = box.cy - kBorder - kMargin - kButtonHeight;
    // Two 72-wide buttons and one gap take 152; in a box 446 wide they start at 147 and 227.
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        box.buttons[i].box = {x, y, widths[i], kButtonHeight};
        x += widths[i] + kButtonGap;
    }
}

}  // namespace pm::ctl::msgbox
