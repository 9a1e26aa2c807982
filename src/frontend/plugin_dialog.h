// The "Configuration" dialog: the five libraries and the BIOS among those in
// the plug-in and BIOS folders, by the dialog's control ids.
#pragma once

#include <string>
#include <vector>

class PluginDialog {
public:
    static constexpr int OK = 1, CANCEL = 2;
    static constexpr int GPU_LIST = 1052, SPU_LIST = 1053, CDR_LIST = 1054, BIOS_LIST = 1055;
    static constexpr int PAD1_LIST = 1066, PAD2_LIST = 1070;
    static constexpr int SET_BIOS_DIR = 1254, SET_PLUGINS_DIR = 1255;

    // A list, its label and its three buttons (Configure, Test, About; 0 for
    // the BIOS list, which has none).
    struct ListInfo {
        int id;
        const char* label;
        int configure, test, about;
    };
    static const ListInfo kLists[6];

    struct Item {
        std::string text;   // what the user sees
        std::string file;   // what it stands for
    };

    // firstRun: shown before any library is loaded; loadFailed: shown because
    // the libraries could not be loaded. Opening fills the lists.
    PluginDialog(bool firstRun, bool loadFailed);

    const std::vector<Item>& items(int listId) const;
    int selected(int listId) const;   // -1 for none
    void select(int listId, int index);

    // The buttons: Configure/Test/About, OK, Cancel.
    void command(int id);
    // The folder pickers' choice, taken at once (a '/' is appended).
    void setDirectory(int buttonId, const std::string& folder);

    bool closed() const { return closed_; }
    // Cancel after a failed load: the program ends with 1.
    bool quit() const { return quit_; }

private:
    struct List {
        std::vector<Item> items;
        int selected = -1;
    };
    List* list(int id);
    const List* list(int id) const;
    void fill();
    void clear();
    void callLibrary(const ListInfo& info, int which);

    List lists_[6];
    bool firstRun_, loadFailed_;
    bool closed_ = false, quit_ = false;
};
