/*
 * Draws a modal picker for one file or one folder and hands the chosen path to a callback. list()
 * turns the current folder into entries_; draw() shows them each frame and then acts on what was
 * clicked. Entering a folder or changing the filter runs list() again, so that entries_ keeps in
 * step with folder_ and filter_. The callback goes through desktopDefer with its own copies of
 * callback and path, so it needs nothing from the picker object.
 */
#include "frontend/file_browser.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <imgui.h>

#include "platform/files.h"

FileBrowser::FileBrowser(std::string title, std::string folder, std::vector<Filter> filters, bool folders,
                         std::function<void(const std::string&)> done)
    : title_(std::move(title)), folder_(absolutePath(folder.empty() ? "." : folder.c_str())),
      filters_(std::move(filters)), folders_(folders), done_(std::move(done))
{
    // list() and draw() index filters_ by filter_ without a check, so there must be at least one
    // entry.
    if (filters_.empty()) filters_.push_back({"All Files", "*.*"});
    // From here on folder_ ends in '/': list() appends names to it directly, and the step to the
    // parent strips that slash.
    if (folder_.back() != '/') folder_ += '/';
    list();
}

// Tries the parts between semicolons in turn. For "*.mcr;*.mc" and "A.MCR" the first part leaves
// ".mcr", which equals the end of the name when case is ignored. A part that does not start with
// '*' matches nothing.
bool FileBrowser::matches(const std::string& name, const std::string& pattern)
{
    size_t start = 0;
    while (start <= pattern.size()) {
        size_t end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        const std::string p = pattern.substr(start, end - start);
        if (p == "*.*" || p == "*") return true;
        if (p.size() > 1 && p[0] == '*') {
            const std::string ext = p.substr(1);
            if (name.size() >= ext.size() && strcasecmp(name.c_str() + name.size() - ext.size(), ext.c_str()) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

void FileBrowser::list()
{
    entries_.clear();
    if (folder_ != "/") entries_.push_back({"..", true});
    std::vector<std::string> names = dirEntries(folder_.c_str());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        struct stat st;
        // stat follows links, so a link to a folder can be entered like one. An entry that stat
        // cannot read counts as a file.
        const bool dir = stat((folder_ + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (dir || (!folders_ && matches(n, filters_[size_t(filter_)].pattern))) entries_.push_back({n, dir});
    }
    // Folders go first. The stable form keeps both groups in name order and ".." on top.
    std::stable_partition(entries_.begin(), entries_.end(), [](const auto& e) { return e.second; });
}

bool FileBrowser::draw()
{
    if (!opened_) {
        ImGui::OpenPopup(title_.c_str());
        opened_ = true;
    }
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(size.x * 0.9f, size.y * 0.85f));
    ImGui::SetNextWindowPos(ImVec2(size.x * 0.5f, size.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    bool open = true;
    if (!ImGui::BeginPopupModal(title_.c_str(), nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove))
        return false;
    ImGui::TextUnformatted(folder_.c_str());
    std::string enter;
    if (ImGui::BeginChild("entries", ImVec2(0, -ImGui::GetFrameHeightWithSpacing() * 2.2f), true)) {
        for (const auto& [name, dir] : entries_) {
            const std::string label = dir ? name + "/" : name;
            if (ImGui::Selectable(label.c_str(), !dir && name == name_, ImGuiSelectableFlags_AllowDoubleClick)) {
                if (dir) enter = name;
                else {
                    std::snprintf(name_, sizeof name_, "%s", name.c_str());
                    if (ImGui::IsMouseDoubleClicked(0)) {
                        desktopDefer([done = done_, path = folder_ + name_] { done(path); });
                        open = false;
                    }
                }
            }
        }
    }
    ImGui::EndChild();
    // Waits until the loop is over, because list() rebuilds the entries_ it walks. For "..",
    // "/a/b/" loses its last slash and is then cut after the one before it, giving "/a/".
    if (!enter.empty()) {
        if (enter == "..") {
            folder_.pop_back();
            folder_.resize(folder_.find_last_of('/') + 1);
        } else {
            folder_ += enter + "/";
        }
        list();
    }
    if (!folders_) {
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
        ImGui::InputText("##name", name_, sizeof name_);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("##filter", filters_[size_t(filter_)].name.c_str())) {
            for (size_t i = 0; i < filters_.size(); i++)
                if (ImGui::Selectable(filters_[i].name.c_str(), int(i) == filter_)) {
                    filter_ = int(i);
                    list();
                }
            ImGui::EndCombo();
        }
    }
    // open is already false after a double click, so one frame cannot send two choices.
    if (ImGui::Button(folders_ ? "Select Folder" : "Open", ImVec2(120, 0)) && open) {
        if (folders_) {
            desktopDefer([done = done_, path = folder_] { done(path); });
            open = false;
        } else if (name_[0]) {
            const std::string chosen = name_[0] == '/' ? std::string(name_) : folder_ + name_;
            desktopDefer([done = done_, chosen] { done(chosen); });
            open = false;
        }
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(120, 0)) || cancelled_) open = false;
    if (!open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return open;
}
