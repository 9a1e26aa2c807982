/*
 * Shows the connecting message while the network library waits. open creates the state and draws
 * once, each update turns the spinner if it is due and draws again, and close drops the state;
 * draw relies on the state existing.
 */
#include "frontend/connecting_view.h"

#include <SDL.h>

#include <imgui.h>
#include <optional>

#include "frontend/connecting_window.h"
#include "frontend/view.h"

namespace {

struct Connecting {
    ConnectingWindow model;
    uint32_t tickAt = 0;
};
std::optional<Connecting> connecting;

void draw()
{
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin(uiText(ConnectingWindow::title()), nullptr, kFlags))
        ImGui::TextUnformatted(connecting->model.text().c_str());
    // End has to follow Begin even when Begin returns false.
    ImGui::End();
}

void open()
{
    connecting.emplace();
    connecting->tickAt = SDL_GetTicks();
    desktopWaitFrame(draw);
}

// The library's wait: the 100 ms timer's tick when it is due, and a frame.
void PLUGIN_CALL update()
{
    if (!connecting) return;
    const uint32_t now = SDL_GetTicks();
    // The unsigned difference stays right when the tick count wraps. A late call advances the
    // spinner by one step only.
    if (now - connecting->tickAt >= ConnectingWindow::TICK_MS) {
        connecting->model.tick();
        connecting->tickAt = now;
    }
    desktopWaitFrame(draw);
}

void close() { connecting.reset(); }

constexpr NetConnectingWindow kWindow = {open, update, close};

}  // namespace

const NetConnectingWindow* connectingView() { return &kWindow; }
