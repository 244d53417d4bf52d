// A database of one big table for the benchmarks: rows like those of a real
// table, words, numbers and blanks, 20 to 120 characters and a line end,
// always the same for the same size.
#pragma once

#include <stdint.h>
#include <stdio.h>

// Writes the key line of table name, at least cbRows bytes of rows and the
// end of database to fp; the bytes of rows written (the size of the table
// once rendered).
uint64_t WriteBigTable(FILE *fp, const char *name, uint64_t cbRows);
