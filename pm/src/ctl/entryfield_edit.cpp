/*
 * Edits one line of UTF-8 text under a byte limit. Caret and anchor are moved in whole characters,
 * so each stays on a character's start or the end of the text. Deleting a single character is done
 * by selecting it first, which leaves eraseSelection() as the one place that removes bytes for
 * insert(), backspace() and del().
 */
#include "ctl/entryfield_edit.h"

#include <algorithm>

#include "ctl/text.h"

namespace pm::ctl::entryfield {

size_t EditLine::nextCharacter(size_t at) const {
    return at < text_.size() ? at + text::characterLength(text_, at) : at;
}

size_t EditLine::boundary(size_t at) const {
    if (at >= text_.size()) return text_.size();
    // Characters are found from the start: a byte on its own may look like
    // the inside of a sequence. The text of a field is short.
    size_t last = 0;
    // Stops at the last character that starts at or before at: in "aé" the starts are 0 and 1, so
    // 2 gives 1.
    for (size_t i = 0; i <= at; i = nextCharacter(i)) last = i;
    return last;
}

size_t EditLine::previousCharacter(size_t at) const { return at == 0 ? 0 : boundary(at - 1); }

void EditLine::setText(std::string_view text) {
    // Whole characters only, as many as the limit takes.
    size_t keep = 0;
    for (size_t i = 0; i < text.size();) {
        size_t next = i + text::characterLength(text, i);
        if (next > limit_) break;
        keep = i = next;
    }
    text_.assign(text.substr(0, keep));
    caret_ = anchor_ = text_.size();
}

void EditLine::setLimit(size_t limit) {
    limit_ = limit;
    // Works on a copy, as setText() would otherwise assign text_ from a view of itself. A cut
    // moves the caret to the end.
    if (text_.size() > limit_) setText(std::string(text_));
}

void EditLine::select(size_t anchor, size_t caret) {
    anchor_ = boundary(anchor);
    caret_ = boundary(caret);
}

void EditLine::eraseSelection() {
    size_t from = selectionStart();
    text_.erase(from, selectionEnd() - from);
    caret_ = anchor_ = from;
}

bool EditLine::insert(std::string_view bytes) {
    // Tested before anything is erased, so a refusal keeps the selection. With a limit of 32, 30
    // bytes and 5 selected, 7 new bytes fit and 8 do not.
    if (text_.size() - (selectionEnd() - selectionStart()) + bytes.size() > limit_) return false;
    eraseSelection();
    text_.insert(caret_, bytes);
    caret_ = anchor_ = caret_ + bytes.size();
    return true;
}

bool EditLine::backspace() {
    if (!hasSelection()) {
        if (caret_ == 0) return false;
        anchor_ = previousCharacter(caret_);
    }
    eraseSelection();
    return true;
}

bool EditLine::del() {
    if (!hasSelection()) {
        if (caret_ == text_.size()) return false;
        anchor_ = nextCharacter(caret_);
    }
    eraseSelection();
    return true;
}

void EditLine::moveTo(size_t at, bool extend) {
    caret_ = at;
    if (!extend) anchor_ = at;
}

void EditLine::left(bool extend) {
    moveTo(!extend && hasSelection() ? selectionStart() : previousCharacter(caret_), extend);
}

void EditLine::right(bool extend) {
    moveTo(!extend && hasSelection() ? selectionEnd() : nextCharacter(caret_), extend);
}

void EditLine::home(bool extend) { moveTo(0, extend); }

void EditLine::end(bool extend) { moveTo(text_.size(), extend); }

}  // namespace pm::ctl::entryfield
