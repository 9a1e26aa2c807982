/*
 * Holds the state behind the two card lists and carries out the dialog's commands on the card
 * images in memory and their files. fill() copies the block information of both cards into
 * blocks_, from which text() and icon() answer, so each change to an image is followed by fill().
 * Deleting, pasting and formatting write to the card file at once, and Cancel does not undo them.
 * Only the choice of files waits for OK: until then it lives in paths_.
 */
#include "frontend/mcd_manager.h"

#include <cstring>

#include "core/emu_config.h"
#include "frontend/prompts.h"
#include "frontend/settings.h"

namespace {

// A card colour (red in bits 0-4, green 5-9, blue 10-14) as opaque RGBA
// bytes in memory order.
uint32_t rgba(uint16_t c)
{
    const uint32_t r = c & 0x1F, g = (c >> 5) & 0x1F, b = (c >> 10) & 0x1F;
    // Widens 5 bits to 8 by repeating the top bits at the bottom, so that 0 stays 0, 16 becomes
    // 132 and 31 becomes the full 255.
    auto wide = [](uint32_t v) { return (v << 3) | (v >> 2); };
    return wide(r) | wide(g) << 8 | wide(b) << 16 | 0xFF000000u;
}

// The flags byte holds two values: the low half tells the block's place in its save, the high half
// whether it is in use or free.
uint8_t low(const CardBlockInfo& b) { return b.flags & 0x0F; }
uint8_t high(const CardBlockInfo& b) { return b.flags & 0xF0; }

}  // namespace

const McdManager::Filter McdManager::kFilters[7] = {
    {"Psx Mcd Format (*.mcr;*.mc;*.mem;*.vgs;*.mcd;*.gme;*.ddf)", "*.mcr;*.mc;*.mem;*.vgs;*.mcd;*.gme;*.ddf"},
    {"Psx Memory Card (*.mcr;*.mc)", "*.mcr;*.mc"},
    {"CVGS Memory Card (*.mem;*.vgs)", "*.mem;*.vgs"},
    {"Bleem Memory Card (*.mcd)", "*.mcd"},
    {"DexDrive Memory Card (*.gme)", "*.gme"},
    {"DataDeck Memory Card (*.ddf)", "*.ddf"},
    {"All Files", "*.*"},
};

McdManager::McdManager()
{
    if (!emuConfig.Mcd1[0]) configSetText(emuConfig.Mcd1, "memcards/Mcd001.mcr");
    if (!emuConfig.Mcd2[0]) configSetText(emuConfig.Mcd2, "memcards/Mcd002.mcr");
    paths_[0] = emuConfig.Mcd1;
    paths_[1] = emuConfig.Mcd2;
    fill();
}

void McdManager::fill()
{
    for (int card = 1; card <= 2; card++)
        for (int i = 0; i < BLOCKS; i++) cardReadBlockInfo(card, i + 1, &blocks_[index(card)][i]);
}

// An item outside the list clears the selection, so a stored one is either -1 or a valid index.
void McdManager::select(int card, int item) { selected_[index(card)] = item >= 0 && item < BLOCKS ? item : -1; }

std::string McdManager::text(int card, int item, int column) const
{
    if (item < 0 || item >= BLOCKS) return {};
    const CardBlockInfo& b = blocks_[index(card)][item];
    switch (column) {
    case 0:
        if (low(b) == CARD_BLOCK_FIRST) return b.title;
        if (low(b) == CARD_BLOCK_MIDDLE) return "mid link block";
        if (low(b) == CARD_BLOCK_LAST) return "terminiting link block";
        return {};
    case 1:
        // A free block that still has its place number 1 to 3 is a deleted save, which
        // toggleDeleted can bring back.
        if (high(b) == CARD_BLOCK_FREE && low(b) >= 1 && low(b) <= 3) return "Deleted";
        if (high(b) == CARD_BLOCK_IN_USE) return "Used";
        return "Free";
    case 2: return low(b) == CARD_BLOCK_FIRST ? b.id : "";
    case 3: return low(b) == CARD_BLOCK_FIRST ? b.name : "";
    default: return {};
    }
}

std::array<uint32_t, McdManager::ICON_PIXELS> McdManager::icon(int card, int item) const
{
    std::array<uint32_t, ICON_PIXELS> pixels{};
    if (item < 0 || item >= BLOCKS) return pixels;
    const CardBlockInfo& b = blocks_[index(card)][item];
    if (low(b) != CARD_BLOCK_FIRST || b.iconCount < 1) return pixels;
    // All three places start with the first frame: two frames show 0, 1, 0.
    const int frame = frame_ < b.iconCount ? frame_ : 0;
    for (int i = 0; i < ICON_PIXELS; i++) pixels[size_t(i)] = rgba(b.icons[frame][i]);
    return pixels;
}

// Counts 0, 1, 2 for both cards together; icon() falls back to frame 0 when a block has fewer
// frames.
void McdManager::tick() { frame_ = (frame_ + 1) % 3; }

void McdManager::load(int card)
{
    char field[256];
    // The path goes through a fixed buffer and is read back after cardLoad, so path(card) holds
    // what the buffer then contains.
    configSetText(field, path(card).c_str());
    cardLoad(card, field);
    path(card) = field;
    fill();
}

void McdManager::choose(int card, const std::string& file)
{
    if (file.empty()) return;
    path(card) = file;
    load(card);
}

void McdManager::toggleDeleted(int card)
{
    const int item = selected(card);
    if (item < 0) return;
    // Items count from 0, but the card's first frame is not a save entry, so item 4 has its entry
    // in frame 5.
    uint8_t* frame = cardImageOf(card) + (item + 1) * CARD_FRAME_SIZE;
    const uint8_t state = frame[0], l = state & 0x0F;
    // Only the high half changes. The place number stays, which is what lets a second call reverse
    // the first. A block that is neither deleted nor in use is left alone.
    if ((state & 0xF0) == CARD_BLOCK_FREE && l >= 1 && l <= 3) frame[0] = uint8_t(CARD_BLOCK_IN_USE | l);
    else if ((state & 0xF0) == CARD_BLOCK_IN_USE) frame[0] = uint8_t(CARD_BLOCK_FREE | l);
    else return;
    // The last byte of a frame is the XOR of all the bytes before it, so it must be worked out
    // again after the state byte changes.
    uint8_t x = 0;
    for (uint32_t i = 0; i < CARD_FRAME_SIZE - 1; i++) x ^= frame[i];
    frame[CARD_FRAME_SIZE - 1] = x;
    cardSavePart(path(card).c_str(), cardImageOf(card), uint32_t(item + 1) * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
    fill();
}

void McdManager::paste()
{
    // The source item was fixed by the copy command, while the target is whatever is selected on
    // the other card now. The data is read from the source image only here.
    const int to = copyTo_, from = to == 1 ? 2 : 1;
    const int d = selected(to), s = copySource_;
    if (d < 0 || s < 0) return;
    uint8_t* dst = cardImageOf(to);
    const uint8_t* src = cardImageOf(from);
    // A save block needs both its directory frame and its data. With item 2 as the target these
    // are frame 3 and block 3, each written to the file separately.
    const uint32_t frame = uint32_t(d + 1) * CARD_FRAME_SIZE, block = uint32_t(d + 1) * CARD_BLOCK_SIZE;
    std::memcpy(dst + frame, src + uint32_t(s + 1) * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
    cardSavePart(path(to).c_str(), dst, frame, CARD_FRAME_SIZE);
    std::memcpy(dst + block, src + uint32_t(s + 1) * CARD_BLOCK_SIZE, CARD_BLOCK_SIZE);
    cardSavePart(path(to).c_str(), dst, block, CARD_BLOCK_SIZE);
    fill();
}

void McdManager::command(int id)
{
    if (closed_) return;
    switch (id) {
    case FORMAT_1:
    case FORMAT_2: {
        const int card = id == FORMAT_1 ? 1 : 2;
        if (!promptYesNo("Confirmation", "Are you sure you want to format this Memory Card?")) return;
        // cardCreate works on the file; load() then brings the image and the lists in line with
        // it.
        cardCreate(path(card).c_str());
        load(card);
        return;
    }
    case RELOAD_1:
    case RELOAD_2:
        load(id == RELOAD_1 ? 1 : 2);
        return;
    case COPY_TO_2:
    case COPY_TO_1: {
        const int from = id == COPY_TO_2 ? 1 : 2;
        copySource_ = selected(from);
        copyTo_ = from == 1 ? 2 : 1;
        pasteEnabled_ = true;
        return;
    }
    case PASTE:
        if (!pasteEnabled_ || !promptYesNo("Confirmation", "Are you sure you want to paste this selection?")) return;
        paste();
        return;
    case DELETE_1:
    case DELETE_2:
        toggleDeleted(id == DELETE_1 ? 1 : 2);
        return;
    case OK:
        configSetText(emuConfig.Mcd1, paths_[0].c_str());
        configSetText(emuConfig.Mcd2, paths_[1].c_str());
        cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);
        settingsSave();
        closed_ = true;
        return;
    case CANCEL:
        // load() may have put other files' cards into memory, so the configured ones are read
        // back.
        cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);
        closed_ = true;
        return;
    default:
        return;
    }
}
