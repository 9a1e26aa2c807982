// The recompiler against the interpreter on random programs: every opcode,
// loads and branches in delay slots, unaligned accesses, COP0 and GTE
// moves, loads, stores and commands (with the coprocessors usable and not,
// in delay slots, and at the targets of branches whose delay slot loads
// their registers), stores into the running code, system calls,
// interrupts and device events due at any taken branch.
#include <gtest/gtest.h>

#include "rec_differential.h"

namespace {

TEST(RecDifferential, RandomProgramsBehaveAsOnTheInterpreter)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const DifferentialResult r = differentialRun(seed, 500);
        EXPECT_EQ(r.mismatch, "") << r.listing;
        EXPECT_EQ(r.programs, 500u);
        // Nearly every program runs to its end, so that what is compared is
        // a whole program.
        EXPECT_LT(r.unfinished, r.programs / 10);
    }
}

// The same by the run operation: blocks go straight on into each other
// through links, programs that store into their own code discard linked
// blocks, and the final loops stay in linked code for thousands of rounds
// while a device event and the interrupts it and the root counters raise
// arrive between its blocks: a poll whose rounds the recompiler counts at
// once while what it reads cannot change, then a spin.
TEST(RecDifferential, LinkedRunsBehaveAsOnTheInterpreter)
{
    for (uint32_t seed : {11u, 12u}) {
        const DifferentialResult r = differentialRun(seed, 300, DifferentialMode::Linked);
        EXPECT_EQ(r.mismatch, "") << r.listing;
        EXPECT_EQ(r.programs, 300u);
        EXPECT_LT(r.unfinished, r.programs / 10);
    }
}

}  // namespace
