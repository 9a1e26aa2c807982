/*
 * Builds the list of network libraries by opening each ".so" file and asking it for its type, name
 * and version, then acts on the selected one. Item 0 is "Disabled", so real libraries start at
 * index 1. Libraries are opened just for a question or a button's call and closed again. OK stores
 * the choice, saves the settings and reloads the plug-ins, in that order.
 */
#include "frontend/netplay_dialog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/emu_config.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

constexpr const char* kDisabled = "Disabled";

using WordFn = uint32_t(PLUGIN_CALL*)();
using NameFn = const char*(PLUGIN_CALL*)();
using CallFn = PluginLong(PLUGIN_CALL*)();

struct ControlText {
    int id;
    const char* text;
};
constexpr ControlText kTexts[] = {
    {NetPlayDialog::OK, "OK"},
    {NetPlayDialog::CANCEL, "Cancel"},
    {NetPlayDialog::HEADING, "NetPlay"},
    {NetPlayDialog::CONFIGURE, "Configure..."},
    {NetPlayDialog::TEST, "Test..."},
    {NetPlayDialog::ABOUT, "About..."},
    {NetPlayDialog::NOTE, "Note: The NetPlay Plugin Directory should be the same as the other Plugins."},
};

bool isLibraryName(const std::string& name)
{
    // The size must exceed 3, so a file called just ".so" is left out.
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
}

// The list's text for a network library of interface version 2, or ""
// when the file is none.
std::string networkLibraryText(const std::string& file)
{
    char path[256];
    pluginsJoinPath(path, emuConfig.PluginsDir, file.c_str());
    void* lib = libOpen(path);
    if (!lib) return "";
    const auto type = reinterpret_cast<WordFn>(libSymbol(lib, "PSEgetLibType"));
    const auto name = reinterpret_cast<NameFn>(libSymbol(lib, "PSEgetLibName"));
    const auto version = reinterpret_cast<WordFn>(libSymbol(lib, "PSEgetLibVersion"));
    libLastError();
    std::string text;
    // All three exports must be there before any is called. The type is a set of bits, so a
    // library that has others besides the network bit still counts.
    if (type && name && version && (type() & PSE_LT_NET)) {
        const uint32_t v = version();
        // Bits 16-23 carry the interface version, bits 8-15 and 0-7 the library's own: 0x00020100
        // passes and is shown as "1.0".
        if (((v >> 16) & 0xFF) == 2) {
            char line[320];
            std::snprintf(line, sizeof line, "%s %d.%d", name() ? name() : "", int((v >> 8) & 0xFF), int(v & 0xFF));
            text = line;
        }
    }
    // Closed only after the name has been copied into text, since the pointer from name() may lead
    // into the library.
    libClose(lib);
    return text;
}

}  // namespace

NetPlayDialog::NetPlayDialog(const std::vector<std::string>& files, std::function<void()> saveSettings)
    : saveSettings_(std::move(saveSettings))
{
    // Stands first whatever the folder holds, and stays selected when no file matches the
    // configured Net.
    items_.push_back({kDisabled, kDisabled});
    std::vector<std::string> sorted = files;
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& file : sorted) {
        if (!isLibraryName(file)) continue;
        const std::string text = networkLibraryText(file);
        if (text.empty()) continue;
        items_.push_back({text, file});
        // The item was just added, so its index is the size less one.
        if (strcasecmp(file.c_str(), emuConfig.Net) == 0) selected_ = int(items_.size()) - 1;
    }
}

const char* NetPlayDialog::text(int id)
{
    for (const ControlText& t : kTexts)
        if (t.id == id) return t.text;
    return "";
}

void NetPlayDialog::select(int index)
{
    // -1 is allowed and means no selection; other indexes out of range leave the selection as it
    // was.
    if (index >= -1 && index < int(items_.size())) selected_ = index;
}

void NetPlayDialog::callLibrary(const char* exportName)
{
    if (selected_ <= 0) return;   // "Disabled" or nothing
    char path[256];
    pluginsJoinPath(path, emuConfig.PluginsDir, items_[size_t(selected_)].file.c_str());
    void* lib = libOpen(path);
    if (!lib) return;
    void* entry = libSymbol(lib, exportName);
    libLastError();
    if (entry) {
        const PluginLong r = reinterpret_cast<CallFn>(entry)();
        // Compares the text, not the pointers. Only the test call has a result to show; the other
        // two are ignored.
        if (exportName == std::string("NETtest"))
            showMessage(r == 0 ? "This plugin reports that should work correctly"
                               : "This plugin reports that should not work correctly");
    }
    libClose(lib);
}

void NetPlayDialog::command(int id)
{
    // After closing, items_ is empty while selected_ keeps its index, so no command may reach
    // callLibrary any more.
    if (closed_) return;
    switch (id) {
    case CONFIGURE: return callLibrary("NETconfigure");
    case TEST: return callLibrary("NETtest");
    case ABOUT: return callLibrary("NETabout");
    case OK:
        // Without a selection Net keeps its old value. It has to be set before saving and before
        // pluginsLoad.
        if (selected_ >= 0) configSetText(emuConfig.Net, items_[size_t(selected_)].file.c_str());
        if (saveSettings_) saveSettings_();
        pluginsRelease();
        pluginsLoad();
        items_.clear();
        closed_ = true;
        return;
    case CANCEL:
        items_.clear();
        closed_ = true;
        return;
    default:
        return;
    }
}
