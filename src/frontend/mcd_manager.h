// The "Memcard Manager" dialog: both cards' fifteen save blocks, and the
// commands that select, format, reload, copy, delete and undelete, by the
// dialog's control ids.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/memcard.h"

class McdManager {
public:
    static constexpr int OK = 1, CANCEL = 2;
    static constexpr int SELECT_1 = 1006, SELECT_2 = 1007, FORMAT_1 = 1254, FORMAT_2 = 1255;
    static constexpr int RELOAD_1 = 1019, RELOAD_2 = 1020, COPY_TO_2 = 1021, COPY_TO_1 = 1022, PASTE = 1023;
    static constexpr int DELETE_1 = 1024, DELETE_2 = 1025;
    static constexpr int BLOCKS = CARD_BLOCKS - 1;
    static constexpr int ICON_PIXELS = 16 * 16;
    static constexpr int TICK_MS = 250;

    struct Filter {
        const char* name;
        const char* pattern;   // extensions separated by ';', "*.*" for all
    };
    static const Filter kFilters[7];
    static constexpr const char* kColumns[4] = {"Title", "Status", "Game ID", "Game"};
    static constexpr int kColumnWidths[4] = {170, 50, 90, 80};

    // Opening: the card file names (the defaults for empty ones), both lists.
    McdManager();

    // card 1 or 2.
    std::string& path(int card) { return paths_[index(card)]; }
    int selected(int card) const { return selected_[index(card)]; }
    void select(int card, int item);   // -1 for none
    bool pasteEnabled() const { return pasteEnabled_; }

    // The column texts of item 0-14 (block item+1).
    std::string text(int card, int item, int column) const;
    // The icon shown now, as 256 RGBA pixels (all transparent for a block
    // without an icon of its own).
    std::array<uint32_t, ICON_PIXELS> icon(int card, int item) const;

    // Every 250 ms: animated icons show their next frame.
    void tick();

    // The buttons; Select takes the picker's choice through choose().
    // Format and Paste ask first.
    void command(int id);
    void choose(int card, const std::string& path);

    bool closed() const { return closed_; }

private:
    static int index(int card) { return card == 2 ? 1 : 0; }
    void fill();
    void load(int card);
    void toggleDeleted(int card);
    void paste();

    std::string paths_[2];
    CardBlockInfo blocks_[2][BLOCKS];
    int selected_[2] = {-1, -1};
    int frame_ = 0;
    int copySource_ = -1;
    int copyTo_ = 2;
    bool pasteEnabled_ = false;
    bool closed_ = false;
};
