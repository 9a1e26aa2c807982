/*
 * Shows volume, latency and reverb in a dialog that works on a copy of the settings, which is
 * copied back only on OK.
 */
#include "config_dialog.h"

#include <imgui.h>

namespace spu {

DialogResult configDialog(OutputSettings& settings)
{
    OutputSettings edited = settings;
    const DialogResult r = settingsDialogRun("Kivo SPU settings", 420, 170, [&] {
        ImGui::TextUnformatted("Volume");
        ImGui::SetNextItemWidth(-1);
        // AlwaysClamp also holds typed values within the range.
        ImGui::SliderInt("##volume", &edited.volume, 0, 100, "%d %%", ImGuiSliderFlags_AlwaysClamp);
        ImGui::TextUnformatted("Latency (sound queued for the card; used when a game starts)");
        ImGui::SetNextItemWidth(-1);
        ImGui::SliderInt("##latency", &edited.latency, 20, 500, "%d ms", ImGuiSliderFlags_AlwaysClamp);
        // The checkbox needs a bool to point at, so the setting is converted on each pass and
        // written back only on a click.
        bool reverb = edited.reverb != 0;
        if (ImGui::Checkbox("Reverb", &reverb)) edited.reverb = reverb;
    });
    if (r == DialogResult::Ok) settings = edited;
    return r;
}

}  // namespace spu
