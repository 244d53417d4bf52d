// Steps the benchmarks of the program's database repeat: entering the
// directory a benchmark works in, and one round of a table's rendering.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "db_fixture.h"
#include "vesprina.h"

// TRUE when here entered its directory; otherwise the benchmark fails,
// saying so.
inline bool Entered(const dbtest::InDirectory &here, benchmark::State &state) {
    if (here.ok()) return true;
    state.SkipWithError("cannot enter the directory");
    return false;
}

// One timed dbRenderToFile of table into TEMP.0 of the current directory,
// the previous round's file removed outside the timing; FALSE (and the
// benchmark failed) when the render failed.
inline bool RenderRound(benchmark::State &state, const char *table) {
    state.PauseTiming();
    unlink("TEMP.0");
    state.ResumeTiming();
    if (dbRenderToFile(table, "TEMP.0")) return true;
    state.SkipWithError("dbRenderToFile failed");
    return false;
}
