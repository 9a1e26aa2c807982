// The keys that act while the guest runs.
#pragma once

#include <cstdint>

// The key handler, by SDL key code; does nothing unless the guest runs.
void keyPressed(int32_t key);
void keysSetRunning(bool running);
