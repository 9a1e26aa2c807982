/*
 * Draws the menu and, for the slot under the pointer, reads the picture out of the state file
 * through zlib, uploads it as an OpenGL texture and shows it in a tooltip. Textures stay in a
 * static map between frames, so an uploaded picture is reused until its file's date changes.
 * Drawing therefore needs a current OpenGL context as well as the open menu.
 */
#include "frontend/state_menu.h"

#include <SDL_opengl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <imgui.h>
#include <map>

#include "frontend/view.h"
#include "system/savestate.h"

namespace {

constexpr int kHeaderSize = 32;
constexpr char kMark[] = "STv3 KIVO";

struct Texture {
    GLuint id = 0;
    std::time_t saved = 0;
    bool valid = false;
};

// One texture per slot, made again when the file's date changes.
const Texture* slotTexture(int slot, const std::string& path)
{
    static std::map<int, Texture> textures;
    struct stat st;
    Texture& t = textures[slot];
    if (stat(path.c_str(), &st) != 0) return nullptr;
    // When a bad file replaces a good one, the texture id is kept for later reuse and valid =
    // false hides the old picture.
    if (t.id && t.saved == st.st_mtime) return t.valid ? &t : nullptr;
    SlotPreview preview;
    t.saved = st.st_mtime;
    t.valid = stateReadPreview(path, preview) == 0;
    if (!t.valid) return nullptr;
    if (!t.id) glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 128, 96, 0, GL_RGB, GL_UNSIGNED_BYTE, preview.rgb.data());
    return &t;
}

}  // namespace

int stateReadPreview(const std::string& path, SlotPreview& preview)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return -1;
    char header[kHeaderSize];
    // The mark is compared without its terminating zero, 9 of the 32 header bytes; the picture
    // follows directly at byte 32.
    const bool ok = gzread(f, header, kHeaderSize) == kHeaderSize &&
                    std::memcmp(header, kMark, sizeof kMark - 1) == 0 &&
                    gzread(f, preview.rgb.data(), unsigned(preview.rgb.size())) == int(preview.rgb.size());
    gzclose(f);
    preview.saved = st.st_mtime;
    return ok ? 0 : -1;
}

std::string slotDate(std::time_t t)
{
    char text[32];
    std::tm local;
    localtime_r(&t, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

void drawStateMenu(const std::vector<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        const bool slot = item.id >= CMD_LOAD_SLOT && item.id < CMD_LOAD_SLOT + 5;
        if (ImGui::MenuItem(uiText(item.text.c_str()), nullptr, false, !item.greyed)) {
            // The deferred action runs after this loop, so it captures a copy of the id rather
            // than the item.
            const int id = item.id;
            desktopDefer([id] { desktopCommandById(id); });
        }
        // IsItemHovered refers to the item drawn last, so this test must follow MenuItem before
        // anything else is drawn.
        if (!slot || item.greyed || !ImGui::IsItemHovered()) continue;
        const int n = item.id - CMD_LOAD_SLOT;
        const std::string path = stateMenuSlotPath(n);
        if (const Texture* t = slotTexture(n, path)) {
            ImGui::BeginTooltip();
            ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(t->id)), ImVec2(128, 96));
            ImGui::TextUnformatted(slotDate(t->saved).c_str());
            ImGui::EndTooltip();
        }
    }
}
