// The "NetPlay Configuration" dialog: the network library among those in
// the plug-in folder, by the dialog's control ids. Drawing is the view's;
// this is what the dialog shows and does.
#pragma once

#include <functional>
#include <string>
#include <vector>

class NetPlayDialog {
public:
    static constexpr int OK = 1, CANCEL = 2;
    static constexpr int CONFIGURE = 1023, TEST = 1024, ABOUT = 1025, LIST = 1026;
    static constexpr int HEADING = 1039, NOTE = 1040;

    struct Item {
        std::string text;   // "Kivo network play (TCP) 1.0", or "Disabled"
        std::string file;   // the file name, or "Disabled"
    };

    // files: the names in the plug-in folder. saveSettings: what OK does
    // once Net is set (the settings are written and the next Run resets).
    NetPlayDialog(const std::vector<std::string>& files, std::function<void()> saveSettings);

    static const char* title() { return "NetPlay Configuration"; }
    // The text of a control: the buttons, the heading and the note.
    static const char* text(int id);

    const std::vector<Item>& items() const { return items_; }
    int selected() const { return selected_; }   // -1 for none
    void select(int index);

    // Configure..., Test..., About..., OK and Cancel.
    void command(int id);
    bool closed() const { return closed_; }

private:
    void callLibrary(const char* exportName);

    std::vector<Item> items_;
    int selected_ = 0;
    std::function<void()> saveSettings_;
    bool closed_ = false;
};
