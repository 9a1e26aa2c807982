/*
 * Passes the blocks of a save state through zlib in pieces, so that a block longer than one zlib
 * call can report still goes through whole or gives -1. The mode argument only picks between the
 * write loop and the read loop.
 */
#include "system/state_stream.h"

#include <climits>

int stateWrite(StateStream stream, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // gzwrite returns its count as an int, so a piece stays within INT_MAX.
        const unsigned chunk = size > INT_MAX ? unsigned(INT_MAX) : unsigned(size);
        if (gzwrite(stream, p, chunk) != int(chunk)) return -1;
        p += chunk;
        size -= chunk;
    }
    return 0;
}

int stateRead(StateStream stream, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const unsigned chunk = size > INT_MAX ? unsigned(INT_MAX) : unsigned(size);
        if (gzread(stream, p, chunk) != int(chunk)) return -1;
        p += chunk;
        size -= chunk;
    }
    return 0;
}

int stateReserved(StateStream stream, int mode, size_t size)
{
    char zeros[4096] = {};
    while (size > 0) {
        const size_t chunk = size < sizeof zeros ? size : sizeof zeros;
        // A read overwrites the buffer and does not check the values.
        const int r = mode == STATE_WRITE ? stateWrite(stream, zeros, chunk) : stateRead(stream, zeros, chunk);
        if (r != 0) return -1;
        size -= chunk;
    }
    return 0;
}

int stateTransfer(StateStream stream, int mode, void* data, size_t size)
{
    return mode == STATE_WRITE ? stateWrite(stream, data, size) : stateRead(stream, data, size);
}
