/*
 * Offers the plug-ins and BIOS images found in two folders as six lists and stores the choice made
 * in each. fill() opens the libraries, sorts them into lists by the type they report, and
 * preselects what emuConfig names. command() maps a button id to a list's library call, or handles
 * OK and Cancel. Selections stay in lists_ until OK writes them to emuConfig, while a new folder
 * goes into emuConfig at once.
 */
#include "frontend/plugin_dialog.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/emu_config.h"
#include "frontend/commands.h"
#include "frontend/prompts.h"
#include "frontend/settings.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

// 512 KiB; fill() offers only files of exactly this length as BIOS images.
constexpr long long kBiosSize = 524288;

// The exports each list's buttons call, in the order of its buttons.
struct LibraryCalls {
    int list;
    const char* names[3];
};
constexpr LibraryCalls kCalls[] = {
    {PluginDialog::GPU_LIST, {"GPUconfigure", "GPUtest", "GPUabout"}},
    {PluginDialog::SPU_LIST, {"SPUconfigure", "SPUtest", "SPUabout"}},
    {PluginDialog::CDR_LIST, {"CDRconfigure", "CDRtest", "CDRabout"}},
    {PluginDialog::PAD1_LIST, {"PADconfigure", "PADtest", "PADabout"}},
    {PluginDialog::PAD2_LIST, {"PADconfigure", "PADtest", "PADabout"}},
};

// Returns the array itself by reference, so its size stays part of the type. BIOS_LIST has no case
// of its own and takes the default.
char (&fieldOf(int list))[256]
{
    switch (list) {
    case PluginDialog::GPU_LIST: return emuConfig.Gpu;
    case PluginDialog::SPU_LIST: return emuConfig.Spu;
    case PluginDialog::CDR_LIST: return emuConfig.Cdr;
    case PluginDialog::PAD1_LIST: return emuConfig.Pad1;
    case PluginDialog::PAD2_LIST: return emuConfig.Pad2;
    default: return emuConfig.Bios;
    }
}

bool hasSuffix(const std::string& name, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

using TypeFn = uint32_t(PLUGIN_CALL*)();
using NameFn = const char*(PLUGIN_CALL*)();
using CallFn = PluginLong(PLUGIN_CALL*)();

}  // namespace

// The order ties this table to lists_: list() finds an id here and returns the entry with the same
// index there. The zeros for Bios mean that it has no buttons.
const PluginDialog::ListInfo PluginDialog::kLists[6] = {
    {GPU_LIST, "Graphics", 1056, 1057, 1058},         {SPU_LIST, "Sound", 1059, 1060, 1061},
    {PAD1_LIST, "First Controller", 1067, 1068, 1069}, {PAD2_LIST, "Second Controller", 1071, 1072, 1073},
    {CDR_LIST, "Cdrom", 1062, 1063, 1064},            {BIOS_LIST, "Bios", 0, 0, 0},
};

PluginDialog::PluginDialog(bool firstRun, bool loadFailed) : firstRun_(firstRun), loadFailed_(loadFailed) { fill(); }

PluginDialog::List* PluginDialog::list(int id)
{
    for (int i = 0; i < 6; i++)
        if (kLists[i].id == id) return &lists_[i];
    return nullptr;
}

const PluginDialog::List* PluginDialog::list(int id) const { return const_cast<PluginDialog*>(this)->list(id); }

const std::vector<PluginDialog::Item>& PluginDialog::items(int listId) const
{
    // Gives the returned reference something to refer to when the id is unknown.
    static const std::vector<Item> none;
    const List* l = list(listId);
    return l ? l->items : none;
}

int PluginDialog::selected(int listId) const
{
    const List* l = list(listId);
    return l ? l->selected : -1;
}

void PluginDialog::select(int listId, int index)
{
    List* l = list(listId);
    // An index out of range is ignored, so the interface can change a selection but not remove it.
    if (l && index >= 0 && index < int(l->items.size())) l->selected = index;
}

void PluginDialog::clear()
{
    for (List& l : lists_) l = List{};
}

void PluginDialog::fill()
{
    auto add = [this](int id, const Item& item) {
        List* l = list(id);
        l->items.push_back(item);
        // The first item that matches the configured file wins, ignoring case; later matches do
        // not move the selection.
        if (l->selected < 0 && strcasecmp(item.file.c_str(), fieldOf(id)) == 0) l->selected = int(l->items.size()) - 1;
    };
    std::vector<std::string> files = dirEntries(emuConfig.PluginsDir);
    // Sorted, so that the lists and the default first item do not depend on the order in which the
    // folder is read.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        if (!hasSuffix(file, ".so")) continue;
        char path[256];
        pluginsJoinPath(path, emuConfig.PluginsDir, file.c_str());
        void* lib = libOpen(path);
        if (!lib) continue;
        auto type = reinterpret_cast<TypeFn>(libSymbol(lib, "PSEgetLibType"));
        auto name = reinterpret_cast<NameFn>(libSymbol(lib, "PSEgetLibName"));
        auto version = reinterpret_cast<TypeFn>(libSymbol(lib, "PSEgetLibVersion"));
        libLastError();
        if (type && name && version) {
            const uint32_t t = type(), v = version();
            char text[320];
            // Bits 8-15 and 0-7 of the version are shown, so 0x0102 reads "1.2". The text is
            // copied here, before the library that supplied the name is closed.
            std::snprintf(text, sizeof text, "%s %d.%d", name() ? name() : "", int((v >> 8) & 0xFF), int(v & 0xFF));
            const Item item{text, file};
            // The type is a set of bits, and a library enters a list for each one it has: 0x06
            // puts it under both Sound and Graphics.
            if (t & 0x01) add(CDR_LIST, item);
            if (t & 0x04) add(SPU_LIST, item);
            if (t & 0x02) add(GPU_LIST, item);
            if (t & 0x08) {
                auto query = reinterpret_cast<TypeFn>(libSymbol(lib, "PADquery"));
                libLastError();
                // A controller library without PADquery is taken to serve the first port only. An
                // answer of 3 puts it in both controller lists.
                const uint32_t ports = query ? query() : 1;
                if (ports & 1) add(PAD1_LIST, item);
                if (ports & 2) add(PAD2_LIST, item);
            }
        }
        libClose(lib);
    }
    // Needs no file, so the Bios list has an entry even when the folder is empty.
    add(BIOS_LIST, {"Internal HLE Bios", "HLE"});
    std::vector<std::string> bioses = dirEntries(emuConfig.BiosDir);
    std::sort(bioses.begin(), bioses.end());
    for (const std::string& file : bioses) {
        char path[256];
        pluginsJoinPath(path, emuConfig.BiosDir, file.c_str());
        if (fileSize(path) == kBiosSize) add(BIOS_LIST, {file, file});
    }
    // Runs after everything is added, because a default set earlier would keep add() from
    // selecting the configured file. An empty list stays without a selection, and OK then refuses.
    for (List& l : lists_)
        if (l.selected < 0 && !l.items.empty()) l.selected = 0;
}

void PluginDialog::callLibrary(const ListInfo& info, int which)
{
    const List* l = list(info.id);
    if (l->selected < 0) return;
    const char* name = nullptr;
    // The Bios list is not in kCalls, but command() skips it, so a name is found for each list
    // that gets here.
    for (const LibraryCalls& c : kCalls)
        if (c.list == info.id) name = c.names[which];
    char path[256];
    pluginsJoinPath(path, emuConfig.PluginsDir, l->items[size_t(l->selected)].file.c_str());
    void* lib = libOpen(path);
    if (!lib) return;
    void* entry = libSymbol(lib, name);
    libLastError();
    if (entry) {
        const PluginLong r = reinterpret_cast<CallFn>(entry)();
        // Index 1 is the test call, the only one whose result is shown.
        if (which == 1)
            showMessage(r == 0 ? "This plugin reports that should work correctly"
                               : "This plugin reports that should not work correctly");
    }
    libClose(lib);
}

void PluginDialog::command(int id)
{
    if (closed_) return;
    for (const ListInfo& info : kLists) {
        // Skips the list without buttons, whose zeros would otherwise match an id of 0.
        if (!info.configure) continue;
        if (id == info.configure) return callLibrary(info, 0);
        if (id == info.test) return callLibrary(info, 1);
        if (id == info.about) return callLibrary(info, 2);
    }
    if (id == OK) {
        // All lists are checked before the first field is written, so a refused OK leaves
        // emuConfig as it was and the dialog open.
        for (const List& l : lists_) {
            if (l.selected < 0) {
                promptBox("Error", "Configuration not OK!");
                return;
            }
        }
        for (const ListInfo& info : kLists)
            configSetText(fieldOf(info.id), list(info.id)->items[size_t(list(info.id)->selected)].file.c_str());
        settingsSave();
        // Must follow the loop above, which still reads the selected items.
        clear();
        // On a first run the plug-ins are not reloaded from here. Otherwise the old ones are
        // released before the new choice is loaded, and a reset is marked as due.
        if (!firstRun_) {
            resetPending = 1;
            pluginsRelease();
            pluginsLoad();
        }
        closed_ = true;
    } else if (id == CANCEL) {
        clear();
        closed_ = true;
        // Cancel asks to quit only if the dialog was opened because loading had failed.
        quit_ = loadFailed_;
    }
}

void PluginDialog::setDirectory(int buttonId, const std::string& folder)
{
    if (folder.empty() || (buttonId != SET_BIOS_DIR && buttonId != SET_PLUGINS_DIR)) return;
    std::string dir = folder;
    // "/a" becomes "/a/"; a folder that already ends in a slash is kept as it is.
    if (dir.back() != '/') dir += '/';
    configSetText(buttonId == SET_BIOS_DIR ? emuConfig.BiosDir : emuConfig.PluginsDir, dir.c_str());
    // Both folders are read again, so selections not yet confirmed with OK are lost and the
    // configured files are preselected once more.
    clear();
    fill();
}
