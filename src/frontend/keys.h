// The keys that act while the guest runs.
#pragma once

#include <cstdint>

// The key handler, by SDL key code; does nothing unless the guest runs.
// Keys of its own go to the GPU library (GPUkeypressed) as well.
void keyPressed(int32_t key);
// Stops the run for the menu: running = 0 and the stop request. The
// handler of returnToMenu.
void keysStopForMenu();
