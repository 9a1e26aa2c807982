// Host memory for the guest's buffers. On x86 hosts it lies below 2 GB, where
// the recompiler's 32-bit absolute addresses reach it.
#pragma once

#include <cstddef>

void* guestMemoryAlloc(size_t size);   // zero-filled, or null
void guestMemoryFree(void* p, size_t size);
