#include "config_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "pad_settings.h"
#include "settings_dialog.h"

namespace kivo_pad {

namespace {

std::string keyNames(const std::vector<SDL_Scancode>& keys)
{
    std::string text;
    for (SDL_Scancode k : keys) {
        if (!text.empty()) text += ", ";
        const char* name = SDL_GetScancodeName(k);
        text += name && *name ? name : "?";
    }
    return text.empty() ? "(none)" : text;
}

// The key pressed this frame, or SDL_SCANCODE_UNKNOWN.
SDL_Scancode pressedKey()
{
    for (int k = SDL_SCANCODE_A; k < SDL_NUM_SCANCODES && k < IM_ARRAYSIZE(ImGui::GetIO().KeysDown); k++)
        if (ImGui::IsKeyPressed(k, false)) return SDL_Scancode(k);
    return SDL_SCANCODE_UNKNOWN;
}

// One port's table: each input with its keys, Set (the next key pressed
// becomes its key) and Clear.
void drawPort(PortMapping& port, int portIndex, int& waiting)
{
    ImGui::Checkbox("Analog mode at start", &port.startAnalog);
    ImGui::SameLine();
    ImGui::Checkbox("Opposite directions cancel", &port.cancelOpposites);
    ImGui::SetNextItemWidth(120);
    ImGui::InputInt("Game controller (-1 none)", &port.controller);
    if (port.controller < -1) port.controller = -1;
    if (ImGui::BeginTable("inputs", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, -40))) {
        ImGui::TableSetupColumn("Input", ImGuiTableColumnFlags_WidthFixed, 130);
        ImGui::TableSetupColumn("Keys");
        ImGui::TableSetupColumn("##buttons", ImGuiTableColumnFlags_WidthFixed, 150);
        for (size_t i = 0; i < INPUT_COUNT; i++) {
            const int id = portIndex * int(INPUT_COUNT) + int(i);
            ImGui::PushID(id);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string_view name = inputName(Input(i));
            ImGui::TextUnformatted(name.data(), name.data() + name.size());
            ImGui::TableNextColumn();
            if (waiting == id) ImGui::TextUnformatted("press a key...");
            else ImGui::TextUnformatted(keyNames(port.keys[i]).c_str());
            ImGui::TableNextColumn();
            if (ImGui::SmallButton("Set")) waiting = id;
            ImGui::SameLine();
            if (ImGui::SmallButton("Clear")) port.keys[i].clear();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
}

}  // namespace

int configDialog()
{
    std::vector<std::string> problems;
    PadSettings settings = loadSettings(SETTINGS_FILE, problems);
    int waiting = -1;
    const DialogResult r = settingsDialogRun("Kivo pad mapping", 560, 600, [&] {
        if (waiting >= 0) {
            const SDL_Scancode key = pressedKey();
            if (key != SDL_SCANCODE_UNKNOWN) {
                settings.ports[size_t(waiting) / INPUT_COUNT].keys[size_t(waiting) % INPUT_COUNT] = {key};
                waiting = -1;
            }
        }
        if (ImGui::BeginTabBar("ports")) {
            for (int p = 0; p < 2; p++) {
                if (ImGui::BeginTabItem(p == 0 ? "Port 1" : "Port 2")) {
                    drawPort(settings.ports[size_t(p)], p, waiting);
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
        }
    });
    if (r == DialogResult::NoDisplay) return 1;
    if (r == DialogResult::Cancel) return 0;
    return saveSettings(SETTINGS_FILE, settings);
}

}  // namespace kivo_pad
