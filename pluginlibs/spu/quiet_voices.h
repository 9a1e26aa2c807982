// Voices that cannot sound for the rest of a run of ticks: released to
// level 0, fixed volumes, and a pitch step that stays put (no modulation,
// or by another quiet voice). Such a voice only walks its blocks, so its
// pitch counter moves in closed form and is brought up to date where a
// block ends; the fetch that follows happens on the very tick it would
// have, so it reads sound RAM as it stands then and touches the IRQ
// address at the same moment.
#pragma once

#include <cstdint>

#include "spu_state.h"

namespace spu {

class QuietVoices {
public:
    static constexpr uint32_t NEVER = UINT32_MAX;

    // Picks the quiet voices before tick `tick` runs, after a whole tick or
    // with no keys pending; their outputs become 0 and their fixed volumes
    // latched, as that tick would make them.
    void start(SpuState& s, uint32_t tick);
    uint32_t mask() const { return mask_; }
    // The first tick index with work for these voices.
    uint32_t next() const { return next_; }
    // The work of tick `tick` (== next()): fetches and block ends.
    void run(SpuState& s, uint32_t tick);
    // Brings every counter up to the state before tick `end`.
    void finish(SpuState& s, uint32_t end);

private:
    uint32_t eventOf(const SpuState& s, uint32_t n) const;
    void schedule(const SpuState& s, uint32_t n);
    void updateNext(const SpuState& s);

    uint32_t mask_ = 0;
    uint32_t moving_ = 0;   // the quiet voices with a step to take or a block to fetch
    uint32_t next_ = NEVER;
    uint32_t step_[VOICE_COUNT] = {};
    uint32_t synced_[VOICE_COUNT] = {};   // the counter holds the state before this tick
    uint32_t due_[VOICE_COUNT] = {};      // the tick whose step ends the block
};

}  // namespace spu
