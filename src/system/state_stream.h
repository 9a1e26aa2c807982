// The gzip stream of a save state and the block helpers every module's
// freeze operation uses. mode 1 writes, mode 0 reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zlib.h>

using StateStream = gzFile;

constexpr int STATE_READ = 0;
constexpr int STATE_WRITE = 1;

// Each returns 0, or -1 when the stream failed or ended early.
int stateWrite(StateStream stream, const void* data, size_t size);
int stateRead(StateStream stream, void* data, size_t size);
// Writes or reads (and discards) size reserved zero bytes.
int stateReserved(StateStream stream, int mode, size_t size);
// Writes data (mode 1) or reads into it (mode 0).
int stateTransfer(StateStream stream, int mode, void* data, size_t size);
