/*
 * Runs the dialog in which the pad bindings are edited, on a MappingEditor holding the loaded
 * settings. Each frame takes a snapshot of the waiting port's input and offers it to the editor,
 * then draws the open port tab from the mapping as it now stands. Set buttons start a wait that
 * later frames resolve, while Clear buttons and option widgets change the mapping at once. The
 * edits stay in the editor's copy until OK, when they are saved; Cancel drops them.
 */
#include "config_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mapping_editor.h"
#include "pad_input.h"
#include "pad_settings.h"
#include "settings_dialog.h"

namespace kivo_pad {

namespace {

using Target = MappingEditor::Target;
using Kind = MappingEditor::Kind;

std::string listText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "(none)" : text;
}

std::string keyNames(const std::vector<SDL_Scancode>& keys)
{
    std::vector<std::string> names;
    for (SDL_Scancode k : keys) {
        const char* name = SDL_GetScancodeName(k);
        // A scancode without a name gives an empty string from SDL; the question mark keeps such a
        // binding visible in the list.
        names.emplace_back(name && *name ? name : "?");
    }
    return listText(names);
}

std::string controllerNames(const std::vector<ControllerBinding>& bindings)
{
    std::vector<std::string> names;
    for (const ControllerBinding& b : bindings) names.push_back(bindingText(b));
    return listText(names);
}

// The key pressed this frame, or SDL_SCANCODE_UNKNOWN.
SDL_Scancode pressedKey()
{
    // ImGui's key array is indexed by scancode here, hence the second bound. With repeat off a
    // held key counts only in the frame it goes down, and of two pressed together the lower
    // scancode wins.
    for (int k = SDL_SCANCODE_A; k < SDL_NUM_SCANCODES && k < IM_ARRAYSIZE(ImGui::GetIO().KeysDown); k++)
        if (ImGui::IsKeyPressed(k, false)) return SDL_Scancode(k);
    return SDL_SCANCODE_UNKNOWN;
}

// What the editor needs from one frame: the binding text, or the prompt
// while it waits, then Set and Clear.
struct Cell {
    MappingEditor& editor;
    const InputSnapshot& now;

    void operator()(const Target& t, const std::string& text, const char* prompt) const
    {
        // The Set and Clear labels recur in every cell, so ImGui needs a distinct ID for each
        // target. Port 1, Kind::Axis, index 3 gives 1000 + 200 + 3 = 1203; indexes must stay below
        // 100 for the IDs not to collide.
        ImGui::PushID(int(t.port * 1000 + size_t(t.kind) * 100 + t.index));
        ImGui::TableNextColumn();
        // An empty optional equals no target, so the binding text shows when nothing waits.
        ImGui::TextUnformatted(editor.waiting() == t ? prompt : text.c_str());
        ImGui::TableNextColumn();
        if (ImGui::SmallButton("Set")) editor.start(t, now);
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear")) editor.clear(t);
        ImGui::PopID();
    }
};

// One port: its options, each input with its keys and controller
// bindings, and the console's analog axes with their controller axes.
void drawPort(MappingEditor& editor, size_t p, const InputSnapshot& now)
{
    PortMapping& port = editor.port(p);
    ImGui::Checkbox("Analog mode at start", &port.startAnalog);
    ImGui::SameLine();
    ImGui::Checkbox("Opposite directions cancel", &port.cancelOpposites);
    ImGui::SetNextItemWidth(120);
    ImGui::InputInt("Game controller (-1 none)", &port.controller);
    // The field accepts any typed number: 20 becomes 15 and -5 becomes -1.
    port.controller = std::clamp(port.controller, -1, 15);
    const Cell cell{editor, now};
    // The negative height leaves 200 pixels under the scrolling table for the axes table.
    if (ImGui::BeginTable("inputs", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, ImVec2(0, -200))) {
        ImGui::TableSetupColumn("Input", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableSetupColumn("Keys");
        ImGui::TableSetupColumn("##keys", ImGuiTableColumnFlags_WidthFixed, 90);
        ImGui::TableSetupColumn("Controller");
        ImGui::TableSetupColumn("##pad", ImGuiTableColumnFlags_WidthFixed, 90);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < INPUT_COUNT; i++) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string_view name = inputName(Input(i));
            // The end pointer is passed because a string_view need not end in a null character.
            ImGui::TextUnformatted(name.data(), name.data() + name.size());
            cell({p, Kind::Key, i}, keyNames(port.keys[i]), "press a key...");
            // Stick directions take keys only, so their last two columns stay empty.
            if (controllerBindsInput(Input(i)))
                cell({p, Kind::Button, i}, controllerNames(port.buttons[i]), "press a button...");
        }
        ImGui::EndTable();
    }
    if (ImGui::BeginTable("axes", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Axis", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableSetupColumn("Controller axis");
        ImGui::TableSetupColumn("##axis", ImGuiTableColumnFlags_WidthFixed, 90);
        ImGui::TableHeadersRow();
        for (size_t a = 0; a < AXIS_COUNT; a++) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            const std::string_view name = axisName(Axis(a));
            ImGui::TextUnformatted(name.data(), name.data() + name.size());
            const std::string text = axisText(port.axes[a]);
            cell({p, Kind::Axis, a}, text.empty() ? "(none)" : text, "push right or down...");
        }
        ImGui::EndTable();
    }
}

}  // namespace

int configDialog()
{
    std::vector<std::string> problems;
    MappingEditor editor(loadSettings(SETTINGS_FILE, problems));
    HostInput host;
    // The result can be ignored: without controller support the keys can still be bound.
    host.open();
    const DialogResult r = settingsDialogRun("Kivo pad mapping", 760, 640, [&] {
        // With nothing waiting port 0 merely stands in, as offer then returns without looking at
        // the snapshot.
        const size_t waitingPort = editor.waiting() ? editor.waiting()->port : 0;
        const InputSnapshot now = host.snapshot(waitingPort, editor.port(waitingPort).controller);
        // Offering comes before drawing, so input from the frame in which Set is clicked cannot
        // bind the new target.
        editor.offer(pressedKey(), now);
        if (ImGui::BeginTabBar("ports")) {
            for (size_t p = 0; p < 2; p++) {
                if (ImGui::BeginTabItem(p == 0 ? "Port 1" : "Port 2")) {
                    // The drawn port's own snapshot goes to start, so later offers are compared
                    // with the same port's controller.
                    drawPort(editor, p, host.snapshot(p, editor.port(p).controller));
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
        }
    });
    if (r == DialogResult::NoDisplay) return 1;
    if (r == DialogResult::Cancel) return 0;
    return saveSettings(SETTINGS_FILE, editor.settings());
}

}  // namespace kivo_pad
