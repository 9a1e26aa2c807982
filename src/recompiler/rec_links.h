// Jumps from one compiled block straight into another. A link is a jmp
// rel32 whose field, when unlinked, points just past itself (at the code
// that leaves the block through the driver); linked, it points at the
// target block's code. Every link into a block is undone when that block is
// discarded and every link at a flush, so that no jump ever reaches code
// that no longer stands for the guest's.
#pragma once

#include <cstdint>

// Points the rel32 jump field `field` (execute view) at the block whose
// code is `code`, and files the link under that block.
void recLink(uint8_t* field, uint32_t code);
// Undoes every link into the block whose code is `code`.
void recUnlinkBlock(uint32_t code);
// Undoes every link (at a flush, while the code may still be running).
void recUnlinkAll();
