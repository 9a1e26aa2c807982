/*
 * Runs the program as one loop that alternates between frames of an ImGui menu and runs of the
 * guest CPU, with the state both sides need kept in the single `desk` object. Menu items and
 * dialogs queue closures, which frame() executes once the picture has been swapped. A command that
 * wants the guest started only sets runNow; desktopRun's loop then calls runGuest(), which returns
 * when the CPU backend stops. While the guest runs, SDL events go to pumpRunning instead of
 * frame(). Setting quitStatus ends the loops, after which desktopRun tears things down in the
 * order shutdown(), closeWindow(), movieClose().
 */
#include "frontend/desktop.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>
#include <cstdio>
#include <cstring>
#include <imgui.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/memcard.h"
#include "frontend/commands.h"
#include "frontend/console.h"
#include "frontend/dialog_views.h"
#include "frontend/file_browser.h"
#include "frontend/keys.h"
#include "frontend/language.h"
#include "frontend/prompts.h"
#include "frontend/settings.h"
#include "frontend/state_menu.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/png.h"
#include "platform/window.h"
#include "plugins/plugins.h"
#include "system/boot.h"
#include "system/movie.h"

namespace {

constexpr int kMenuWidth = 960, kMenuHeight = 640;
constexpr uint32_t kPauseTextMs = 1000;

struct Desktop {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    // True between ImGui's NewFrame and the end of drawing; prompt() checks it because frames
    // cannot nest.
    bool inFrame = false;
    // A stack: the back one is on top and is the one that frame() draws and cancels; those below
    // wait until it is gone.
    std::vector<std::unique_ptr<View>> views;
    std::vector<std::function<void()>> deferred;
    std::map<int, void (*)()> commands;
    std::optional<int> quitStatus;
    bool runNow = false;
    bool stoppedForMenu = false;
    std::string dropped;
    // Unpaused vertical blanks the guest may still run; empty or 0 sets no limit.
    std::optional<uint32_t> framesLeft;
    uint32_t pauseTextAt = 0;
    int uiShots = 0;
    bool escape = false;   // Escape pressed in the menu: the top dialog cancels
};

Desktop desk;

bool fullscreen() { return desk.window && (SDL_GetWindowFlags(desk.window) & SDL_WINDOW_FULLSCREEN_DESKTOP); }

void toggleFullscreen()
{
    if (desk.window) SDL_SetWindowFullscreen(desk.window, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool altEnter(const SDL_Event& e)
{
    return e.type == SDL_KEYDOWN && !e.key.repeat && (e.key.keysym.sym == SDLK_RETURN) &&
           (e.key.keysym.mod & KMOD_ALT);
}

// Ctrl+F12 in the menu writes a picture of the window to snap/uiNNN.png.
bool uiShotKey(const SDL_Event& e)
{
    return e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.sym == SDLK_F12 && (e.key.keysym.mod & KMOD_CTRL);
}

// Must run after the frame is rendered and before the swap, since it reads the back buffer, whose
// contents are undefined after a swap.
void writeUiShot()
{
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(desk.window, &w, &h);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3), flipped(pixels.size());
    // Rows are packed without padding. With the default alignment of 4, a width of 961 would give
    // 2884 bytes a row instead of 2883 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    const size_t row = size_t(w) * 3;
    // OpenGL returns the bottom row first and the picture needs the top one first: at a height of
    // 640, row 0 is taken from row 639.
    for (int y = 0; y < h; y++) std::memcpy(&flipped[row * size_t(y)], &pixels[row * size_t(h - 1 - y)], row);
    char path[64];
    std::snprintf(path, sizeof path, "snap/ui%03d.png", ++desk.uiShots);
    if (pngWrite(path, w, h, flipped.data()) != 0) std::fprintf(stderr, "kivo: could not write %s\n", path);
}

void beginFrame()
{
    SDL_GL_MakeCurrent(desk.window, desk.gl);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    desk.inFrame = true;
}

void endFrame(bool shot)
{
    ImGui::Render();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(desk.window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.10f, 0.11f, 0.14f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    desk.inFrame = false;
    if (shot) writeUiShot();
    SDL_GL_SwapWindow(desk.window);
}

// Stops the guest with a mark that runGuest() reads afterwards: the plugins then stay open, unless
// quitStatus is set too.
void stopForMenu()
{
    desk.stoppedForMenu = true;
    keysStopForMenu();
}

// A modal box: frames of its own until it is answered, as a message box
// does. Inside a frame it is shown after it instead (and answers No).
bool prompt(const char* title, const char* text, bool yesNo)
{
    if (!desk.window) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return false;
    }
    if (desk.inFrame) {
        // The strings are copied because the caller's pointers may be gone when the deferred call
        // runs. The caller gets No at once, and the later answer is dropped.
        desktopDefer([t = std::string(title), m = std::string(text), yesNo] { prompt(t.c_str(), m.c_str(), yesNo); });
        return false;
    }
    const int cursor = SDL_ShowCursor(SDL_QUERY);
    SDL_ShowCursor(SDL_ENABLE);
    bool answered = false, answer = false, opened = false, shot = false;
    while (!answered) {
        // Enter and Escape are taken from the events themselves: a press
        // and release within one frame would never reach ImGui's key state.
        bool enter = false, escape = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_QUIT) {
                // Closing the window also answers the box, with No, and the outer loops stop once
                // they see quitStatus.
                desk.quitStatus = 0;
                answered = true;
            }
            if (uiShotKey(e)) shot = true;
            else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                enter |= e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER;
                escape |= e.key.keysym.sym == SDLK_ESCAPE;
            }
        }
        beginFrame();
        if (!opened) ImGui::OpenPopup(title);
        opened = true;
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        if (ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextUnformatted(text);
            ImGui::Spacing();
            if (yesNo) {
                // The button comes first in the condition, so it is drawn even when Enter was
                // pressed. If Enter and Escape arrive in the same frame, Yes wins: the Escape
                // branch below sets answered but leaves answer alone.
                if (ImGui::Button(uiText("&Yes"), ImVec2(90, 0)) || enter) answered = answer = true;
                ImGui::SameLine();
                if (ImGui::Button(uiText("&No"), ImVec2(90, 0)) || escape) answered = true;
            } else if (ImGui::Button(uiText("OK"), ImVec2(90, 0)) || enter || escape) {
                answered = true;
            }
            if (answered) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        endFrame(shot);
        shot = false;
    }
    SDL_ShowCursor(cursor);
    return answer;
}

void messageBox(const char* text) { prompt("Kivo Msg", text, false); }

void startFile(const std::string& path);

// Translates a command's result into the flags the main loop tests. Nothing starts here, so it may
// be called from inside a frame; other results change nothing.
void applyResult(CommandResult result)
{
    if (result == CommandResult::Run) desk.runNow = true;
    else if (result == CommandResult::Exit) desk.quitStatus = 0;
}

std::vector<FileBrowser::Filter> discFilters()
{
    return {{"Disc images (*.cue;*.iso;*.bin;*.img;*.ccd)", "*.cue;*.iso;*.bin;*.img;*.ccd"}, {"All Files", "*.*"}};
}

// Carries out the commands that commandRun() hands back as CommandResult::Desktop. Those that need
// a file only open a browser; the work happens later in its callback, which passes the result to
// applyResult().
void desktopCommand(int id)
{
    WindowHandle w = desk.window;
    switch (id) {
    case CMD_RUN_EXE:
        desktopOpenView(std::make_unique<FileBrowser>(
            "Run EXE", ".", std::vector<FileBrowser::Filter>{{"Psx Exe Format", "*.*;*.*"}}, false,
            [w](const std::string& path) { applyResult(commandRunExe(path, w)); }));
        return;
    case CMD_RUN_CD:
    case CMD_RUN_CD_BIOS: {
        const bool bios = id == CMD_RUN_CD_BIOS;
        desktopOpenView(std::make_unique<FileBrowser>(
            "Run CD", ".", discFilters(), false,
            [w, bios](const std::string& path) { applyResult(commandRunCdImage(path, bios, w)); }));
        return;
    }
    case CMD_LOAD_OTHER:
    case CMD_SAVE_OTHER: {
        const bool save = id == CMD_SAVE_OTHER;
        desktopOpenView(std::make_unique<FileBrowser>(
            save ? "Save State" : "Load State", "sstates", std::vector<FileBrowser::Filter>{}, false,
            [w, save](const std::string& path) { applyResult(commandStateFile(save, path, w)); }));
        return;
    }
    case CMD_PLUGINS: desktopOpenView(pluginDialogView(false, false)); return;
    case CMD_CPU: desktopOpenView(cpuDialogView()); return;
    case CMD_MEMCARDS: desktopOpenView(mcdManagerView()); return;
    case CMD_ABOUT: desktopOpenView(aboutView()); return;
    case CMD_KEYS: desktopOpenView(keysView()); return;
    case CMD_FULLSCREEN: toggleFullscreen(); return;
    default: {
        auto it = desk.commands.find(id);
        if (it != desk.commands.end()) it->second();
        return;
    }
    }
}

}  // namespace

void desktopCommandById(int id)
{
    const CommandResult r = commandRun(id, desk.window);
    if (r == CommandResult::Desktop) desktopCommand(id);
    else applyResult(r);
}

namespace {

// Gives the translated text without its & marks and without the shortcut after the tab:
// "E&xit\tAlt+X" becomes "Exit".
std::string menuLabel(const MenuItem& item)
{
    std::string text = uiText(item.text.c_str());
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? text : text.substr(0, tab);
}

void drawItems(const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        if (item.text.empty()) {
            ImGui::Separator();
            continue;
        }
        const std::string label = menuLabel(item);
        if (!item.items.empty()) {
            if (ImGui::BeginMenu(label.c_str())) {
                // Compared with the untranslated text, so the submenu is recognised in any
                // language.
                if (item.text == "&Load") drawStateMenu(item.items);
                else drawItems(item.items);
                ImGui::EndMenu();
            }
            continue;
        }
        const size_t tab = item.text.find('\t');
        const char* shortcut = tab == std::string::npos ? nullptr : item.text.c_str() + tab + 1;
        const bool enabled = !item.greyed && (item.id != CMD_NETPLAY || desk.commands.count(CMD_NETPLAY));
        if (ImGui::MenuItem(label.c_str(), shortcut, item.checked, enabled)) {
            // The id is copied because the action runs after the frame, when the menu list built
            // for it may no longer exist.
            const int id = item.id;
            desktopDefer([id] { desktopCommandById(id); });
        }
    }
}

void drawMain()
{
    const bool modal = !desk.views.empty();
    if (ImGui::BeginMainMenuBar()) {
        if (!modal) {
            for (const MenuItem& top : menuBuild(fullscreen())) {
                if (ImGui::BeginMenu(menuLabel(top).c_str())) {
                    drawItems(top.items);
                    ImGui::EndMenu();
                }
            }
        }
        ImGui::EndMainMenuBar();
    }
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const char* name = "KIVO";
    const char* hint = uiText("Run a game from the File menu, or drop one on this window.");
    const ImVec2 hintSize = ImGui::CalcTextSize(hint);
    bg->AddText(nullptr, 48.0f, ImVec2(size.x * 0.5f - 60, size.y * 0.4f), IM_COL32(200, 205, 220, 255), name);
    bg->AddText(ImVec2((size.x - hintSize.x) * 0.5f, size.y * 0.4f + 64), IM_COL32(150, 155, 170, 255), hint);
}

void drawConsole()
{
    if (!consoleIsOpen()) return;
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(10, size.y * 0.6f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(size.x - 20, size.y * 0.38f), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Psx Output")) {
        ImGui::TextUnformatted(consoleText().c_str());
        // Follows new output only while the view is already at the bottom, so a user who has
        // scrolled up keeps the place.
        if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    }
    ImGui::End();
}

// One frame of the menu and its dialogs, then what the frame asked for.
void frame()
{
    bool shot = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT) desk.quitStatus = 0;
        else if (e.type == SDL_DROPFILE) {
            // A drop is ignored while a view is open, but SDL's string has to be freed in both
            // cases.
            if (desk.views.empty()) desk.dropped = e.drop.file;
            SDL_free(e.drop.file);
        } else if (altEnter(e)) toggleFullscreen();
        else if (uiShotKey(e)) shot = true;
        else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) desk.escape = true;
    }
    beginFrame();
    drawMain();
    drawConsole();
    if (!desk.views.empty()) {
        View& top = *desk.views.back();
        if (desk.escape) top.cancel();
        // Removes the view just drawn. This holds only as long as draw() itself opens no view on
        // this stack; deferred actions do that instead.
        if (!top.draw()) desk.views.pop_back();
    }
    desk.escape = false;
    endFrame(shot);
    std::vector<std::function<void()>> actions;
    // The queue is swapped out first because an action may defer another, and appending to the
    // vector being walked would invalidate the loop. Such additions run after the next frame.
    actions.swap(desk.deferred);
    for (auto& a : actions) a();
    if (!desk.dropped.empty()) {
        // Copied and cleared before the start, so one drop starts one file. A drop made while the
        // guest ran is picked up here too.
        const std::string path = desk.dropped;
        desk.dropped.clear();
        startFile(path);
    }
    // Nothing moves in the menu: a frame every 16 ms is enough.
    if (!desk.runNow) SDL_Delay(16);
}

// Runs frames until the views are closed (the start-up dialogs).
void runViews()
{
    while (!desk.views.empty() && !desk.quitStatus) frame();
}

// At the end of each vertical blank while the guest runs.
void pumpRunning(bool paused)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            desk.quitStatus = 0;
            stopForMenu();
            break;
        case SDL_DROPFILE:
            desk.dropped = e.drop.file;
            SDL_free(e.drop.file);
            running = 0;
            pluginsClose();
            returnToMenu();
            break;
        case SDL_KEYDOWN:
            if (altEnter(e)) toggleFullscreen();
            else if (!e.key.repeat) keyPressed(e.key.keysym.sym);
            break;
        default:
            break;
        }
    }
    // running is tested again because an event above may have stopped the guest. The text is
    // renewed about once a second, and the unsigned difference stays right when SDL's millisecond
    // counter wraps.
    if (paused && running) {
        const uint32_t now = SDL_GetTicks();
        if (now - desk.pauseTextAt >= kPauseTextMs) {
            gpuLib.GPUdisplayText("*KIVO*: Paused");
            desk.pauseTextAt = now;
        }
    }
    // Counts unpaused blanks only: with a limit of 3, the third one brings the count to 0 and ends
    // the program with status 0. The test for > 0 keeps a count of 0 from wrapping round.
    if (!paused && desk.framesLeft && *desk.framesLeft > 0 && --*desk.framesLeft == 0) {
        desk.quitStatus = 0;
        stopForMenu();
    }
}

std::string gameName()
{
    // strnlen bounds the read, as a label that fills the whole array may have no terminator.
    std::string label(CdromLabel, strnlen(CdromLabel, sizeof CdromLabel));
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
}

void runGuest()
{
    desk.runNow = false;
    SDL_SetWindowTitle(desk.window, ("KIVO - " + gameName()).c_str());
    SDL_ShowCursor(SDL_DISABLE);
    if (MovieMode == 0 && fileExists("movie.txt")) {
        gpuLib.GPUdisplayText("*KIVO*: Playing back movie.txt");
        consolePrintf("Playing back movie.txt\n");
        std::fprintf(stderr, "kivo: playing back movie.txt\n");
    }
    desk.stoppedForMenu = false;
    running = 1;
    runState = 1;
    cpuClearStop();
    // The pump is installed just for the run. Outside it, frame() and prompt() read the events
    // themselves.
    messagesSetPump(pumpRunning);
    currentBackend->run();
    messagesSetPump(nullptr);
    running = 0;
    cpuClearStop();
    // After a stop for the menu the plugins stay open. A run that ended without that mark, or a
    // quit, closes them.
    if (!desk.stoppedForMenu || desk.quitStatus) pluginsClose();
    SDL_ShowCursor(SDL_ENABLE);
    SDL_SetWindowTitle(desk.window, "KIVO");
    if (!fullscreen()) SDL_SetWindowSize(desk.window, kMenuWidth, kMenuHeight);
    SDL_GL_MakeCurrent(desk.window, desk.gl);
}

void startFile(const std::string& path)
{
    if (!fileExists(path.c_str())) {
        showMessage("Error opening file: %s", path.c_str());
        return;
    }
    applyResult(isPsxExe(path) ? commandRunExe(path, desk.window)
                               : commandRunCdImage(path, false, desk.window));
}

bool openWindow()
{
    desk.window = static_cast<SDL_Window*>(windowCreate("KIVO", kMenuWidth, kMenuHeight));
    if (!desk.window) return false;
    desk.gl = SDL_GL_CreateContext(desk.window);
    if (!desk.gl) {
        std::fprintf(stderr, "kivo: no OpenGL for the window: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(desk.window, desk.gl);
    ImGui_ImplOpenGL2_Init();
    return true;
}

void closeWindow()
{
    // Views go first, while the GL context exists, because a view's destructor may delete
    // textures.
    desk.views.clear();
    if (desk.gl) {
        SDL_GL_MakeCurrent(desk.window, desk.gl);
        // The ImGui backends have to shut down before the ImGui context they belong to, and that
        // before the GL context.
        ImGui_ImplOpenGL2_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        SDL_GL_DeleteContext(desk.gl);
    }
    windowDestroy(desk.window);
    desk.gl = nullptr;
    desk.window = nullptr;
}

// The first run without settings: configure, then quit.
int firstRun()
{
    showMessage("Kivo needs to be configured");
    desktopOpenView(pluginDialogView(true, false));
    runViews();
    if (desk.quitStatus) return *desk.quitStatus;
    cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);
    desktopOpenView(mcdManagerView());
    runViews();
    if (desk.quitStatus) return *desk.quitStatus;
    showMessage("Kivo now will quit, restart it");
    return 0;
}

void shutdown()
{
    cpuShutdown();
    pluginsRelease();
    consoleClose();
}

// With name "Bios" and program directory "/opt/kivo/", a data directory of "/opt/kivo" gives
// "Bios/", while "/data" gives "/opt/kivo/Bios/".
std::string defaultFolder(const char* name, const std::string& dataDir)
{
    // Relative to the program directory: the data directory when they are one.
    if (dataDir + "/" == programDirectory() || dataDir == programDirectory()) return std::string(name) + "/";
    return programDirectory() + name + "/";
}

}  // namespace

// The action runs after the current frame, or after the next one if none is being drawn.
void desktopDefer(std::function<void()> action) { desk.deferred.push_back(std::move(action)); }
void desktopOpenView(std::unique_ptr<View> view) { desk.views.push_back(std::move(view)); }
void desktopSetCommand(int id, void (*handler)()) { desk.commands[id] = handler; }

void desktopQuit(int status)
{
    // Deferred because closeWindow() destroys the ImGui context and the views, which must not
    // happen in the middle of a frame. std::exit does not return, so actions queued after this one
    // are not run.
    desktopDefer([status] {
        shutdown();
        closeWindow();
        movieClose();
        std::exit(status);
    });
}

const char* uiText(const char* english)
{
    static std::map<std::string, std::string> stripped;
    // The cache is keyed by the translated text, so a change of language simply adds entries.
    // std::map does not move its nodes, which keeps the returned pointers valid while the program
    // runs.
    const char* text = languageText(english);
    auto it = stripped.find(text);
    if (it != stripped.end()) return it->second.c_str();
    std::string out;
    for (const char* p = text; *p; p++) {
        // A double & stands for one literal &: the first is appended and p steps to the second,
        // which the loop then skips. "Save && E&xit" becomes "Save & Exit".
        if (*p == '&' && p[1] == '&') out += *p++;
        else if (*p != '&') out += *p;
    }
    return stripped.emplace(text, out).first->second.c_str();
}

int desktopRun(const CliOptions& o)
{
    if (!windowAvailable()) {
        std::fprintf(stderr, "kivo: no display could be opened (%s); use --headless to run without one\n",
                     SDL_GetError());
        return 1;
    }
    std::string file = !o.exe.empty() ? o.exe : o.cd;
    // Made absolute before the chdir below, after which a relative path would point elsewhere.
    if (!file.empty()) file = absolutePath(file.c_str());
    const std::string dataDir = o.dataDir.empty() ? programDirectory() : absolutePath(o.dataDir.c_str());
    if (dirCreate(dataDir.c_str()) != 0 || chdir(dataDir.c_str()) != 0) {
        std::fprintf(stderr, "kivo: cannot use %s as the data directory\n", dataDir.c_str());
        return 1;
    }
    std::snprintf(programDir, sizeof programDir, "%s/", dataDir.c_str());
    if (!openWindow()) {
        closeWindow();
        return 1;
    }
    messagesSetBoxSink(messageBox);
    promptsSetHandler(prompt);
    messagesSetMenuHandler(stopForMenu);
    movieOpen();

    std::memset(&emuConfig, 0, sizeof emuConfig);
    configSetText(emuConfig.Net, "Disabled");
    // A failed load counts as a first run. Without a file on the command line the user configures
    // and the program quits; with one, defaults are saved and start-up goes on.
    if (settingsLoad() != 0) {
        emuConfig.PsxAuto = 1;
        configSetText(emuConfig.BiosDir, defaultFolder("Bios", dataDir).c_str());
        configSetText(emuConfig.PluginsDir, defaultFolder("Plugin", dataDir).c_str());
        if (file.empty()) {
            const int status = firstRun();
            closeWindow();
            movieClose();
            return status;
        }
        // Started with a game: the default settings, and the game runs.
        settingsSetDefaults();
        settingsSave();
        std::fprintf(stderr, "kivo: first run: wrote the default settings to %s\n", settingsPath().c_str());
    }
    if (!emuConfig.Lang[0]) configSetText(emuConfig.Lang, "English");
    consoleOpen(o.console);
    if (cpuInit() != 0) {
        closeWindow();
        movieClose();
        return 1;
    }
    // Repeats until the plugins load or the user quits. Each failed attempt is released before the
    // dialog opens, and again after it, so the next attempt begins with none loaded.
    while (!desk.quitStatus && pluginsLoad() != 0) {
        pluginsRelease();
        desktopOpenView(pluginDialogView(false, true));
        runViews();
        pluginsRelease();
    }
    cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);
    desk.framesLeft = o.frames;
    if (!file.empty() && !desk.quitStatus) startFile(file);
    while (!desk.quitStatus) {
        if (desk.runNow) runGuest();
        else frame();
    }
    shutdown();
    closeWindow();
    movieClose();
    return *desk.quitStatus;
}
