/*
 * Runs a modal ImGui dialog in its own SDL window and OpenGL context and blocks until it is
 * closed. The caller's GL window, GL context and ImGui context are noted first, replaced while the
 * loop runs, and put back after teardown. Each pass drains the SDL events, builds a frame with the
 * caller's draw function above the two buttons, renders it and sleeps. If the window or its
 * context cannot be created, the result is NoDisplay, just as without a display.
 */
#include "settings_dialog.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

namespace {

// Only while the host shows windows: a headless host (and a test) gets the
// report instead of a dialog waiting for a user.
bool displayAvailable()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL's offscreen and dummy drivers pass the video check above although no user can see their
    // windows.
    return driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

}  // namespace

DialogResult settingsDialogRun(const char* title, int width, int height, const std::function<void()>& draw)
{
    if (!displayAvailable()) return DialogResult::NoDisplay;
    // These must be read before SDL_GL_CreateContext, which makes the new context current.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    ImGuiContext* previousImGui = ImGui::GetCurrentContext();
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                          SDL_WINDOW_OPENGL);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
        if (window) SDL_DestroyWindow(window);
        return DialogResult::NoDisplay;
    }
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    // Without this ImGui would save its window layout to imgui.ini in the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL2_Init();

    const Uint32 id = SDL_GetWindowID(window);
    // Only the OK button changes this, so Escape, the close box and a quit event all count as
    // Cancel.
    DialogResult result = DialogResult::Cancel;
    bool open = true;
    while (open) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // Events of the front end's window wait: it is modal here.
            if (e.type == SDL_WINDOWEVENT && e.window.windowID != id) continue;
            ImGui_ImplSDL2_ProcessEvent(&e);
            // Closing only clears the flag. The pass still runs to its end, so each NewFrame is
            // matched by a Render.
            if ((e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) || e.type == SDL_QUIT)
                open = false;
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) open = false;
        }
        SDL_GL_MakeCurrent(window, gl);
        ImGui_ImplOpenGL2_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        draw();
        ImGui::Spacing();
        ImGui::Separator();
        if (ImGui::Button("OK", ImVec2(100, 0))) {
            result = DialogResult::Ok;
            open = false;
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(100, 0))) open = false;
        ImGui::End();
        ImGui::Render();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.10f, 0.11f, 0.14f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(window);
        SDL_Delay(16);
    }

    // The back ends go first, while the ImGui and GL contexts they use still exist. DestroyContext
    // leaves no ImGui context current when it destroys the current one, so the previous one is set
    // after it.
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    ImGui::SetCurrentContext(previousImGui);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    if (previousWindow) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return result;
}
