// The SPU's save-state record: the 16-byte header, then the whole SpuState.
#pragma once

#include <cstdint>

#include "plugin_interface.h"
#include "spu_state.h"

namespace spu {

constexpr char FREEZE_NAME[8] = "KivoSPU";
constexpr uint32_t FREEZE_VERSION = 1;
constexpr uint32_t FREEZE_SIZE = sizeof(SpuFreeze) + sizeof(SpuState);

// Fills the header (type 2 of SPUfreeze).
void freezeHeader(SpuFreeze& record);
// Header and state (type 1); the record holds FREEZE_SIZE bytes.
void freezeSave(const SpuState& s, SpuFreeze& record);
// Type 0: refuses (false, state untouched) a record whose header does not
// name this library's layout; only the header is read before that check.
bool freezeLoad(SpuState& s, const SpuFreeze& record);

}  // namespace spu
