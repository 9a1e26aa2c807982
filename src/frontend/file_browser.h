// Our own file and folder picker: a folder's entries, a filter, a name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/view.h"

class FileBrowser : public View {
public:
    struct Filter {
        std::string name;
        std::string pattern;   // "*.mcr;*.mc", "*.*" for all
    };
    // folders: pick a folder instead of a file. done gets the chosen path;
    // it is not called on Cancel.
    FileBrowser(std::string title, std::string folder, std::vector<Filter> filters, bool folders,
                std::function<void(const std::string&)> done);
    bool draw() override;
    void cancel() override { cancelled_ = true; }

    // Whether name matches a filter pattern (case-insensitive extensions).
    static bool matches(const std::string& name, const std::string& pattern);

private:
    void list();
    std::string title_;
    std::string folder_;
    std::vector<Filter> filters_;
    int filter_ = 0;
    bool folders_;
    std::function<void(const std::string&)> done_;
    std::vector<std::pair<std::string, bool>> entries_;   // name, is a folder
    char name_[256] = {};
    bool opened_ = false;
    bool cancelled_ = false;
};
