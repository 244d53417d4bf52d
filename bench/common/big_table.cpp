/*
 * Builds the rows from a xorshift generator with a fixed seed and stops at the first row end at or
 * past the wanted size, so it overruns by at most 120 bytes.
 */
#include "big_table.h"

#include <string>

uint64_t WriteBigTable(FILE *fp, const char *name, uint64_t cbRowsWanted) {
    static const char *const words[] = {"Smith",      "Jones", "Hardware", "Leeds", "bolt", "M8",   "zinc", "plated",
                                        "1994-03-02", "Sales", "ext.",     "210",   "Unit", "pack", "of",   "100"};
    uint64_t state = 0x9E3779B97F4A7C15ull, cbRows = 0;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string row;
    fprintf(fp, "TABLEKEY=>%s\n", name);
    while (cbRows < cbRowsWanted) {
        size_t len = 20 + next() % 101;
        row.clear();
        row += std::to_string(next() % 100000);
        while (row.size() < len) {
            row += ' ';
            row += words[next() % 16];
        }
        // The last word may run past len and is cut: with len 20, "12345 Hardware plated" (21)
        // loses its d.
        row.resize(len);
        row += '\n';
        fputs(row.c_str(), fp);
        cbRows += row.size();
    }
    fputs("TABLEKEY=>end_of_database\n", fp);
    return cbRows;
}
