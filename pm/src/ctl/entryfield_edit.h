// The text of an entry field and what editing does to it: the bytes, the
// caret and the anchor of the selection, both byte offsets on character
// boundaries (a character as ctl/text.h reads bytes: a UTF-8 sequence, or
// one byte that is not part of one). The selection is the bytes between
// anchor and caret; none when they meet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pm::ctl::entryfield {

class EditLine {
public:
    explicit EditLine(size_t limit) : limit_(limit) {}

    const std::string &text() const { return text_; }
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool hasSelection() const { return caret_ != anchor_; }
    size_t limit() const { return limit_; }

    // Replaces the whole text, cut to the limit on a character boundary;
    // the caret goes to its end, nothing selected.
    void setText(std::string_view text);
    // The most bytes the text may hold; a longer text is cut.
    void setLimit(size_t limit);
    // Selects from anchor to caret, each moved back to the start of the
    // character it falls in and to the end of the text at most.
    void select(size_t anchor, size_t caret);

    // Puts bytes in place of the selection, at the caret; FALSE (nothing
    // changed) when the result would pass the limit.
    bool insert(std::string_view bytes);
    // Deletes the selection, else the character before (backspace) or
    // after (del) the caret; FALSE when there was nothing to delete.
    bool backspace();
    bool del();

    // Caret moves; extending keeps the anchor where it is (Shift held),
    // else the selection goes. Left and Right without extending, on a
    // selection, go to its start or end.
    void left(bool extend);
    void right(bool extend);
    void home(bool extend);
    void end(bool extend);

private:
    size_t previousCharacter(size_t at) const;
    size_t nextCharacter(size_t at) const;
    size_t boundary(size_t at) const;  // at, moved back to a character's start
    void moveTo(size_t at, bool extend);
    void eraseSelection();

    std::string text_;
    size_t caret_ = 0, anchor_ = 0;
    size_t limit_;
};

}  // namespace pm::ctl::entryfield
