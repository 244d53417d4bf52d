// The list box's store of lines against a plain vector of strings: after
// every change each line reads back as it went in, whatever mix of equal
// and differing lengths its groups hold and wherever the change falls.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ctl/listbox_items.h"

namespace {

using pm::ctl::listbox::Items;

constexpr size_t kGroup = Items::kGroupLines;

void expectSame(const Items &items, const std::vector<std::string> &model, const std::string &step) {
    ASSERT_EQ(items.size(), model.size()) << step;
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(items.text(i), model[i]) << step << ", line " << i;
}

// A table row: 40 characters, or now and then another length (empty, a
// few bytes, a long piece) so that groups turn from equal lengths to
// differing ones at every place in them.
std::string row(std::mt19937 &rng, size_t n, int otherEvery) {
    std::string s = "row " + std::to_string(n);
    s.resize(40, '.');
    if (otherEvery && rng() % otherEvery == 0) {
        const size_t lengths[] = {0, 1, 7, 259, 70000};
        s.assign(lengths[rng() % 5], (char)('a' + n % 26));
    }
    return s;
}

TEST(ListBoxItems, EveryLineReadsBackAfterEachKindOfChange) {
    struct Case {
        const char *name;
        int otherEvery;  // 0: every row 40 characters
    };
    const Case cases[] = {{"equal lengths", 0}, {"now and then another length", 50}, {"mostly other lengths", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        Items items;
        std::vector<std::string> model;
        size_t n = 0;
        // Appended, across several groups.
        for (; n < 5 * kGroup + 3; ++n) {
            model.push_back(row(rng, n, c.otherEvery));
            items.insert(items.size(), model.back());
        }
        expectSame(items, model, "appended");
        // Changes at a group's first line, its last, the first of the next,
        // the very first and last lines, and at random.
        std::vector<size_t> places = {0, kGroup - 1, kGroup, 2 * kGroup + 5, model.size() - 1};
        for (int k = 0; k < 20; ++k) places.push_back(rng() % model.size());
        for (size_t at : places) {
            std::string text = row(rng, n++, c.otherEvery ? c.otherEvery : 3);
            items.insert(at, text);
            model.insert(model.begin() + (ptrdiff_t)at, text);
            expectSame(items, model, "inserted at " + std::to_string(at));
            text = row(rng, n++, c.otherEvery);
            items.set(at, text);
            model[at] = text;
            expectSame(items, model, "set at " + std::to_string(at));
            const size_t gone = (at * 7 + 1) % model.size();
            items.erase(gone);
            model.erase(model.begin() + (ptrdiff_t)gone);
            expectSame(items, model, "erased at " + std::to_string(gone));
            // And appending after it goes on where the changed lines end.
            model.push_back(row(rng, n++, c.otherEvery));
            items.insert(items.size(), model.back());
            expectSame(items, model, "appended after a change at " + std::to_string(at));
        }
        while (model.size() > kGroup / 2) {
            items.erase(model.size() / 3);
            model.erase(model.begin() + (ptrdiff_t)(model.size() / 3));
        }
        expectSame(items, model, "erased down to half a group");
        items.clear();
        model.clear();
        expectSame(items, model, "cleared");
        for (const char *text : {"", "", "again"}) {
            items.insert(items.size(), text);
            model.push_back(text);
        }
        expectSame(items, model, "filled again after clearing, empty lines first");
    }
}

}  // namespace
