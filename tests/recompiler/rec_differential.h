// Differential runs of the two CPU backends: random programs started from
// the same machine state on the interpreter (the reference) and on the
// recompiler, compared after each program. Shared by the quick test and
// the long run in bench/.
#pragma once

#include <cstdint>
#include <string>

struct DifferentialResult {
    uint32_t programs = 0;     // programs run on both backends
    uint32_t unfinished = 0;   // of them, not compared: the budget was reached or code left RAM
    uint32_t instructions = 0; // guest cycles run on each backend
    std::string mismatch;      // empty, or what differed first and where
    std::string listing;       // the program that differed, disassembled
};

// How the backends run the programs: block by block (the runBlock
// operation, which never goes from one block into the next), or by the run
// operation until a cycle limit, so that the recompiler's blocks go straight
// on into each other (through links) and the program's final loop spins in
// linked code while device events and interrupts arrive.
enum class DifferentialMode { Blocks, Linked };

// Runs `programs` random programs from `seed` on a machine with the
// built-in BIOS; stops at the first mismatch.
DifferentialResult differentialRun(uint32_t seed, uint32_t programs, DifferentialMode mode = DifferentialMode::Blocks);
