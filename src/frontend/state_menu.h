// The Load menu's slots with the picture and date of each saved state.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "frontend/commands.h"
#include "plugins/plugin_interface.h"

struct SlotPreview {
    std::array<uint8_t, SCREEN_PIC_SIZE> rgb;   // 128 x 96, top row first
    std::time_t saved;
};

// The picture a state file carries after its header, and the file's date;
// 0 or -1 when it is not a readable state.
int stateReadPreview(const std::string& path, SlotPreview& preview);
// "2026-12-25 01:58" in local time.
std::string slotDate(std::time_t t);

// Draws Load's items inside an open ImGui menu, each slot with a tooltip of
// its picture and date.
void drawStateMenu(const std::vector<MenuItem>& items);
