/*
 * Lets the user edit the GPU settings on a copy, which replaces the caller's values only on OK.
 * settingsDialogRun calls the lambda once a frame, and its widgets write into that copy. Saving to
 * disk is left to the caller.
 */
#include "config_dialog.h"

#include <imgui.h>

namespace kivo::gpu {

namespace {

// The combo box stores the index of the chosen entry, so the order here fixes what each number
// means: index 2 is scale 2.
constexpr const char* kScales[] = {"Keep the window's size", "1 x (320 x 240)", "2 x (640 x 480)",
                                   "3 x (960 x 720)",       "4 x (1280 x 960)", "5 x", "6 x", "7 x", "8 x"};
constexpr const char* kFrameLimits[] = {"Off",
                                        "The game's rate (60 NTSC, 50 PAL)",
                                        "60 frames per second",
                                        "50 frames per second",
                                        "Half the game's rate",
                                        "Twice the game's rate",
                                        "Four times the game's rate"};

}  // namespace

DialogResult configDialog(Settings& settings)
{
    Settings edited = settings;
    const DialogResult r = settingsDialogRun("Kivo GPU settings", 420, 190, [&] {
        ImGui::TextUnformatted("Window scale");
        ImGui::SetNextItemWidth(-1);
        ImGui::Combo("##scale", &edited.scale, kScales, IM_ARRAYSIZE(kScales));
        // The checkbox needs a bool while the setting is an int. It is written back only on a
        // click, so an untouched value stays exactly as it was.
        bool smooth = edited.filtering != 0;
        if (ImGui::Checkbox("Smooth scaling (Home switches it while a game runs)", &smooth)) edited.filtering = smooth;
        ImGui::TextUnformatted("Frame limit at start");
        ImGui::SetNextItemWidth(-1);
        ImGui::Combo("##limit", &edited.frameLimit, kFrameLimits, IM_ARRAYSIZE(kFrameLimits));
    });
    if (r == DialogResult::Ok) settings = edited;
    return r;
}

}  // namespace kivo::gpu
