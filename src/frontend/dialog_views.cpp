/*
 * Draws dialogs as ImGui modal popups, most of them on top of a model that holds the state. A
 * shared base opens, centres and closes the popup and can nest one picker inside it, while each
 * subclass draws its contents anew every frame. Simple edits go to the model at once; button
 * commands are deferred so that they run outside the ImGui frame. Once a command has closed the
 * model, the next draw returns false, which makes the owner drop the view. The plain text views
 * have no model and close through a flag.
 */
#include "frontend/dialog_views.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <imgui.h>
#include <string>

#include "frontend/commands.h"
#include "frontend/cpu_dialog.h"
#include "frontend/file_browser.h"
#include "frontend/mcd_manager.h"
#include "frontend/plugin_dialog.h"

namespace {

// A modal popup centred in the window, opened at the first frame.
class Modal : public View {
public:
    // Keeps the pointer, not a copy, so the title must outlive the view; the callers here pass
    // string literals.
    explicit Modal(const char* title) : title_(title) {}
    bool draw() override
    {
        // Opened here and not in the constructor, because OpenPopup needs a running ImGui frame
        // and views are also created between frames.
        if (!opened_) {
            ImGui::OpenPopup(uiText(title_));
            opened_ = true;
        }
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        // False means that ImGui no longer has the popup open; EndPopup must not be called then,
        // and the owner drops the view.
        if (!ImGui::BeginPopupModal(uiText(title_), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
        bool open = body();
        // Drawn before EndPopup, so the picker's popup nests inside this one. It is destroyed as
        // soon as its draw() returns false.
        if (child_) {
            if (!child_->draw()) child_.reset();
        }
        if (!open) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return open;
    }

    void cancel() override
    {
        // Escape takes one layer at a time: an open picker gets it first, and the dialog itself
        // only when there is none.
        if (child_) child_->cancel();
        else dismiss();
    }

protected:
    virtual bool body() = 0;
    // Escape without a picker open.
    virtual void dismiss() = 0;
    // A picker above the dialog (ImGui nests popups opened inside one).
    void openChild(std::unique_ptr<View> child) { child_ = std::move(child); }
    static bool button(const char* label, float width = 0)
    {
        return ImGui::Button(uiText(label), ImVec2(width, 0));
    }

private:
    const char* title_;
    bool opened_ = false;
    std::unique_ptr<View> child_;
};

class CpuDialogView : public Modal {
public:
    CpuDialogView() : Modal("Cpu Config") {}

private:
    // The captured view must still exist when the action runs. It does while the popup stays open,
    // because the view is dropped only after a draw that returned false.
    void dismiss() override { desktopDefer([this] { model_.command(CpuDialog::CANCEL); }); }
    bool body() override
    {
        ImGui::TextUnformatted(uiText("Options"));
        ImGui::Separator();
        for (const CpuDialog::Check& c : CpuDialog::kChecks) {
            bool on = model_.checked(c.id);
            if (ImGui::Checkbox(uiText(c.text), &on)) model_.setChecked(c.id, on);
        }
        ImGui::Spacing();
        ImGui::TextUnformatted(uiText("Psx System Type"));
        ImGui::Separator();
        ImGui::SetNextItemWidth(120);
        int type = model_.systemType();
        if (ImGui::Combo("##type", &type, CpuDialog::kSystemTypes, 2)) model_.selectSystemType(type);
        ImGui::Spacing();
        if (button("OK", 100)) desktopDefer([=, this] { model_.command(CpuDialog::OK); });
        ImGui::SameLine();
        if (button("Cancel", 100)) desktopDefer([=, this] { model_.command(CpuDialog::CANCEL); });
        // The OK command runs after the frame that queued it, so its failure is noticed here one
        // frame later. The program then ends with status 1.
        if (model_.fatal()) desktopQuit(1);
        return !model_.closed();
    }
    CpuDialog model_;
};

class PluginDialogView : public Modal {
public:
    PluginDialogView(bool firstRun, bool loadFailed) : Modal("Configuration"), model_(firstRun, loadFailed) {}

private:
    void dismiss() override { desktopDefer([this] { model_.command(PluginDialog::CANCEL); }); }
    bool body() override
    {
        for (const PluginDialog::ListInfo& info : PluginDialog::kLists) {
            // Each list repeats the label ##list, and some the same buttons. ImGui derives widget
            // ids from labels, so the list's id is pushed to tell them apart.
            ImGui::PushID(info.id);
            ImGui::TextUnformatted(uiText(info.label));
            const auto& items = model_.items(info.id);
            const int sel = model_.selected(info.id);
            ImGui::SetNextItemWidth(340);
            if (ImGui::BeginCombo("##list", sel >= 0 ? items[size_t(sel)].text.c_str() : "")) {
                for (size_t i = 0; i < items.size(); i++)
                    if (ImGui::Selectable(items[i].text.c_str(), int(i) == sel)) model_.select(info.id, int(i));
                ImGui::EndCombo();
            }
            if (info.configure) {
                ImGui::SameLine();
                if (button("Configure...")) desktopDefer([=, this] { model_.command(info.configure); });
                ImGui::SameLine();
                if (button("Test...")) desktopDefer([=, this] { model_.command(info.test); });
                ImGui::SameLine();
                if (button("About...")) desktopDefer([=, this] { model_.command(info.about); });
            }
            ImGui::PopID();
        }
        ImGui::Spacing();
        if (button("Set Bios Directory")) pick(PluginDialog::SET_BIOS_DIR, "Select Bios Directory");
        ImGui::SameLine();
        if (button("Set Plugins Directory")) pick(PluginDialog::SET_PLUGINS_DIR, "Select Plugins Directory");
        ImGui::Spacing();
        if (button("OK", 100)) desktopDefer([=, this] { model_.command(PluginDialog::OK); });
        ImGui::SameLine();
        if (button("Cancel", 100)) desktopDefer([=, this] { model_.command(PluginDialog::CANCEL); });
        if (model_.quit()) desktopQuit(1);
        return !model_.closed();
    }
    void pick(int button, const char* title)
    {
        // Opened directly, not deferred: Modal::draw() draws the child right after body(), still
        // inside this popup. The callback may hold this, as the view owns the picker.
        openChild(std::make_unique<FileBrowser>(uiText(title), ".", std::vector<FileBrowser::Filter>{}, true,
                                                [this, button](const std::string& f) { model_.setDirectory(button, f); }));
    }
    PluginDialog model_;
};

class McdManagerView : public Modal {
public:
    McdManagerView() : Modal("Memcard Manager") { last_ = SDL_GetTicks(); }
    ~McdManagerView() override
    {
        // The names are created in one call, so the first one tells whether there is a set to
        // delete.
        if (textures_[0][0]) glDeleteTextures(2 * McdManager::BLOCKS, &textures_[0][0]);
    }

private:
    void dismiss() override { desktopDefer([this] { model_.command(McdManager::CANCEL); }); }
    bool body() override
    {
        const uint32_t now = SDL_GetTicks();
        // Ticks once when at least TICK_MS have passed. last_ takes the current time, so a long
        // gap gives one tick and not a burst to catch up.
        if (now - last_ >= McdManager::TICK_MS) {
            model_.tick();
            last_ = now;
        }
        uploadIcons();
        const float top = ImGui::GetCursorPosY();
        for (int card = 1; card <= 2; card++) {
            if (card == 2) {
                ImGui::SameLine();
                ImGui::SetCursorPosY(top);
            }
            ImGui::BeginGroup();
            ImGui::PushID(card);
            drawCard(card);
            ImGui::PopID();
            ImGui::EndGroup();
            if (card == 1) {
                ImGui::SameLine();
                ImGui::BeginGroup();
                ImGui::Dummy(ImVec2(0, 80));
                if (button("-> Copy ->", 110)) desktopDefer([=, this] { model_.command(McdManager::COPY_TO_2); });
                if (button("<- Copy <-", 110)) desktopDefer([=, this] { model_.command(McdManager::COPY_TO_1); });
                ImGui::BeginDisabled(!model_.pasteEnabled());
                if (button("Paste", 110)) desktopDefer([=, this] { model_.command(McdManager::PASTE); });
                ImGui::EndDisabled();
                if (button("<- Un/Delete", 110)) desktopDefer([=, this] { model_.command(McdManager::DELETE_1); });
                if (button("Un/Delete ->", 110)) desktopDefer([=, this] { model_.command(McdManager::DELETE_2); });
                ImGui::EndGroup();
            }
        }
        ImGui::Spacing();
        if (button("OK", 100)) desktopDefer([=, this] { model_.command(McdManager::OK); });
        ImGui::SameLine();
        if (button("Cancel", 100)) desktopDefer([=, this] { model_.command(McdManager::CANCEL); });
        return !model_.closed();
    }

    void drawCard(int card)
    {
        ImGui::TextUnformatted(uiText(card == 1 ? "Memory Card 1" : "Memory Card 2"));
        const float scale = ImGui::GetIO().DisplaySize.x < 1100 ? 0.8f : 1.0f;
        const ImGuiStyle& style = ImGui::GetStyle();
        // The width of the table: the 16 pixel icon column and the scaled text columns, each with
        // cell padding on both sides. It must follow the column set-up below.
        float width = 16 + style.CellPadding.x * 2;
        for (int w : McdManager::kColumnWidths) width += float(w) * scale + style.CellPadding.x * 2;
        if (ImGui::BeginTable("blocks", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit,
                              ImVec2(width, 0))) {
            ImGui::TableSetupColumn("##icon", ImGuiTableColumnFlags_WidthFixed, 16);
            for (int c = 0; c < 4; c++)
                ImGui::TableSetupColumn(uiText(McdManager::kColumns[c]), ImGuiTableColumnFlags_WidthFixed,
                                        float(McdManager::kColumnWidths[c]) * scale);
            ImGui::TableHeadersRow();
            for (int i = 0; i < McdManager::BLOCKS; i++) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                // card counts from 1 but the array from 0. The texture's number itself is passed
                // as the ImGui id, which is what the OpenGL backend expects.
                ImGui::Image(reinterpret_cast<ImTextureID>(uintptr_t(textures_[card - 1][i])), ImVec2(16, 16));
                ImGui::TableNextColumn();
                ImGui::PushID(i);
                const std::string title = model_.text(card, i, 0);
                // Spanning all columns makes the whole row clickable. ##row is hidden from view,
                // and the pushed row number keeps blocks with equal titles apart.
                if (ImGui::Selectable((title + "##row").c_str(), model_.selected(card) == i,
                                      ImGuiSelectableFlags_SpanAllColumns))
                    model_.select(card, i);
                ImGui::PopID();
                for (int c = 1; c < 4; c++) {
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(model_.text(card, i, c).c_str());
                }
            }
            ImGui::EndTable();
        }
        char edit[256];
        // The field edits a copy refreshed from the model in every frame, so it follows changes
        // made elsewhere. Only an edit by the user is written back, at most 255 characters.
        std::snprintf(edit, sizeof edit, "%s", model_.path(card).c_str());
        ImGui::SetNextItemWidth(float(McdManager::kColumnWidths[0] + 200) * scale);
        if (ImGui::InputText("##path", edit, sizeof edit)) model_.path(card) = edit;
        if (button("Select Mcd")) {
            std::vector<FileBrowser::Filter> filters;
            for (const McdManager::Filter& f : McdManager::kFilters) filters.push_back({f.name, f.pattern});
            openChild(std::make_unique<FileBrowser>("Select Mcd", "memcards", filters, false,
                                                    [this, card](const std::string& p) { model_.choose(card, p); }));
        }
        ImGui::SameLine();
        if (button("Format Mcd")) desktopDefer([=, this] { model_.command(card == 1 ? McdManager::FORMAT_1 : McdManager::FORMAT_2); });
        ImGui::SameLine();
        if (button("Reload Mcd")) desktopDefer([=, this] { model_.command(card == 1 ? McdManager::RELOAD_1 : McdManager::RELOAD_2); });
    }

    void uploadIcons()
    {
        // Created at the first draw, when beginFrame() has made the GL context current.
        if (!textures_[0][0]) glGenTextures(2 * McdManager::BLOCKS, &textures_[0][0]);
        for (int card = 1; card <= 2; card++) {
            for (int i = 0; i < McdManager::BLOCKS; i++) {
                // The icons are uploaded again in each frame, so changes by tick() or a command
                // appear without tracking them.
                const auto pixels = model_.icon(card, i);
                glBindTexture(GL_TEXTURE_2D, textures_[card - 1][i]);
                // Without mipmaps the default minifying filter would leave the texture incomplete;
                // nearest sampling also keeps the small icons sharp.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            }
        }
    }

    McdManager model_;
    GLuint textures_[2][McdManager::BLOCKS] = {};
    uint32_t last_ = 0;
};

class TextView : public Modal {
public:
    TextView(const char* title, const char* text) : Modal(title), text_(text) {}

private:
    // Set directly, as nothing outside the view is involved. frame() cancels before it draws, so
    // the view goes away in the same frame.
    void dismiss() override { closed_ = true; }
    bool body() override
    {
        ImGui::TextUnformatted(text_);
        ImGui::Spacing();
        return !button("OK", 100) && !closed_;
    }
    const char* text_;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<View> cpuDialogView() { return std::make_unique<CpuDialogView>(); }
std::unique_ptr<View> pluginDialogView(bool firstRun, bool loadFailed)
{
    return std::make_unique<PluginDialogView>(firstRun, loadFailed);
}
std::unique_ptr<View> mcdManagerView() { return std::make_unique<McdManagerView>(); }
std::unique_ptr<View> aboutView()
{
    return std::make_unique<TextView>("About",
                                      "KIVO EMU\n\nAn emulator of the original PlayStation console.\n"
                                      "Written by the Kivo developers.");
}
// Only the pointer is kept, so the text from keysHelp() has to stay valid while the view is open.
std::unique_ptr<View> keysView() { return std::make_unique<TextView>("Keys", keysHelp()); }
