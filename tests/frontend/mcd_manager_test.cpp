// The memory card manager: its columns, the icons in their colours and
// their animation, delete and undelete with the checksum fix, copy and
// paste, format after a Yes, reload, and OK / Cancel with the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/emu_config.h"
#include "devices/memcard.h"
#include "frontend/mcd_manager.h"
#include "frontend_fixture.h"

namespace {

using M = McdManager;

// A card image with a three-block save in blocks 1-3 ("GAME" by
// BESLES-12345, 3 icon frames), a one-block save with one frame in block 4,
// a deleted one-block save with two frames in block 5; the rest free.
struct Card {
    // The whole image, laid out as in the file: byte n here is byte n of the .mcr file.
    uint8_t bytes[CARD_SIZE];

    // Formatting comes first because it fills the whole image. The checksums come last, since each
    // state byte or name written before would make them stale. Blocks 2 and 3 get only a link
    // state and no title, as they continue the save in block 1.
    Card()
    {
        cardFormatImage(bytes);
        save(1, 0x51, 3, "BESLES-12345", "GAME0001");
        directory(2)[0] = 0x52;
        directory(3)[0] = 0x53;
        save(4, 0x51, 1, "BASLUS-00001", "ONE");
        save(5, 0xA1, 2, "BESCES-00002", "OLD");
        for (int b = 1; b <= 5; b++) fix(b);
    }
    // Frame n of the image describes block n, so the entry of block 4 starts at 4 * 128 = 512.
    uint8_t* directory(int block) { return bytes + block * CARD_FRAME_SIZE; }
    // The save's own data starts with its title frame; for block 4 that is 4 * 8192 = 32768.
    uint8_t* title(int block) { return bytes + block * CARD_BLOCK_SIZE; }
    // The last byte of a directory frame is the XOR of the 127 bytes before it. Call this after
    // any change to the frame.
    void fix(int block)
    {
        uint8_t x = 0;
        for (uint32_t i = 0; i < CARD_FRAME_SIZE - 1; i++) x ^= directory(block)[i];
        directory(block)[CARD_FRAME_SIZE - 1] = x;
    }
    // Writes the directory entry and the title frame but no checksum; the caller runs fix
    // afterwards. The id must have at least 12 characters, as exactly 12 bytes are copied without
    // a terminator. Icon pixels are four bits wide, two to a byte, so multiplying a colour number
    // by 0x11 sets both: colour 2 gives 0x22.
    void save(int block, uint8_t state, int frames, const char* id, const char* name)
    {
        uint8_t* d = directory(block);
        d[0] = state;
        std::memcpy(d + 10, id, 12);
        std::memcpy(d + 22, name, std::strlen(name));
        uint8_t* t = title(block);
        t[0] = 'S';
        t[1] = 'C';
        // The low four bits carry the number of icon frames, so three frames give 0x13.
        t[2] = uint8_t(0x10 | frames);
        // "Save" in full-width letters.
        const uint16_t text[] = {0x8272, 0x8281, 0x8296, 0x8285};
        // The title characters are stored high byte first, 0x8272 as 82 72, while the palette
        // below is low byte first.
        for (int i = 0; i < 4; i++) {
            t[4 + 2 * i] = uint8_t(text[i] >> 8);
            t[5 + 2 * i] = uint8_t(text[i]);
        }
        // Palette: colour n is pure red of level n (bits 0-4), 15 is white.
        for (int n = 0; n < 16; n++) {
            // The red level is twice the index: colour 1 has level 2, colour 2 level 4 and colour
            // 3 level 6.
            const uint16_t c = n == 15 ? 0x7FFF : uint16_t(n * 2);
            t[96 + 2 * n] = uint8_t(c);
            t[97 + 2 * n] = uint8_t(c >> 8);
        }
        // Frame f is filled with colour f + 1 (frame 2 of block 5 unused).
        for (int f = 0; f < frames; f++)
            std::memset(t + (f + 1) * CARD_FRAME_SIZE, (f + 1) * 0x11, CARD_FRAME_SIZE);
    }
};

// Card 1 holds the saves of Card and card 2 is freshly formatted. Both files and both settings
// must exist before cardLoadBoth, which fills the global images that the tests also read directly.
class Manager : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        card1_ = path("memcards/one.mcr");
        card2_ = path("memcards/two.mcr");
        writeCard(card1_, Card());
        // The constructor puts saves in, so the image is formatted once more to empty it.
        Card empty;
        cardFormatImage(empty.bytes);
        writeCard(card2_, empty);
        configSetText(emuConfig.Mcd1, card1_.c_str());
        configSetText(emuConfig.Mcd2, card2_.c_str());
        cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);
    }
    static void writeCard(const std::string& p, const Card& c)
    {
        writeFile(p, std::string(reinterpret_cast<const char*>(c.bytes), CARD_SIZE));
    }
    // at() throws when the file is shorter than the offset, which fails the test instead of
    // reading past the end.
    static uint8_t fileByte(const std::string& p, size_t offset) { return uint8_t(readFile(p).at(offset)); }
    std::string card1_, card2_;
};

// Items count from 0 and blocks from 1, so item 3 is block 4. Item 14 is the last one, and item 15
// must give an empty text.
TEST_F(Manager, TheColumnsDescribeEachBlock)
{
    M m;
    struct Row {
        int item;
        const char* title;
        const char* status;
        const char* id;
        const char* game;
    };
    const Row rows[] = {
        {0, "Save", "Used", "BESLES-12345", "GAME0001"},
        {1, "mid link block", "Used", "", ""},
        {2, "terminiting link block", "Used", "", ""},
        {3, "Save", "Used", "BASLUS-00001", "ONE"},
        {4, "Save", "Deleted", "BESCES-00002", "OLD"},
        {5, "", "Free", "", ""},
        {14, "", "Free", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(m.text(1, r.item, 0), r.title) << r.item;
        EXPECT_EQ(m.text(1, r.item, 1), r.status) << r.item;
        EXPECT_EQ(m.text(1, r.item, 2), r.id) << r.item;
        EXPECT_EQ(m.text(1, r.item, 3), r.game) << r.item;
    }
    EXPECT_EQ(m.text(1, 15, 0), "");
    EXPECT_STREQ(M::kColumns[0], "Title");
    EXPECT_EQ(M::kColumnWidths[0], 170);
}

TEST_F(Manager, IconsShowTheCardColours)
{
    M m;
    const auto first = m.icon(1, 0);
    // Colour 1 is red level 2 of 31: 0x10 in eight bits, opaque.
    EXPECT_EQ(first[0], 0xFF000010u);
    // A 128-byte frame at two pixels a byte makes 256 pixels, so this is the last one.
    EXPECT_EQ(first[255], 0xFF000010u);
    // Link blocks and free blocks have the blank, transparent icon.
    for (int item : {1, 2, 5})
        for (uint32_t p : m.icon(1, item)) ASSERT_EQ(p, 0u) << item;
}

// Every 250 ms the frame advances 0 -> 1 -> 2 -> 0; a two-frame icon shows
// its first frame in the third place; one frame does not move.
TEST_F(Manager, IconsWithSeveralFramesAnimate)
{
    M m;
    // Levels 2, 4 and 6 of 31 widened to eight bits by repeating the top bits: 4 becomes 4 * 8 + 1
    // = 0x21, and 6 becomes 6 * 8 + 1 = 0x31.
    const uint32_t colour[] = {0xFF000010u, 0xFF000021u, 0xFF000031u};
    const int three[] = {0, 1, 2, 0}, two[] = {0, 1, 0, 0};
    for (int tick = 0; tick < 4; tick++) {
        // The check precedes the tick, so pass 0 sees the icon as first shown. Calling tick
        // directly spares the test the real 250 ms.
        EXPECT_EQ(m.icon(1, 0)[7], colour[three[tick]]) << tick;
        EXPECT_EQ(m.icon(1, 4)[7], colour[two[tick]]) << tick;
        EXPECT_EQ(m.icon(1, 3)[7], colour[0]) << tick;
        m.tick();
    }
}

// Delete changes only the state of the selected block, 0x51 to 0xA1. The link blocks 2 and 3 keep
// their states, so the same command can bring the save back whole.
TEST_F(Manager, DeletingTheFirstBlockLeavesItsLinks)
{
    M m;
    m.select(1, 0);
    m.command(M::DELETE_1);
    EXPECT_EQ(cardImage1[1 * 128], 0xA1);
    EXPECT_EQ(cardImage1[2 * 128], 0x52);
    EXPECT_EQ(cardImage1[3 * 128], 0x53);
    EXPECT_EQ(m.text(1, 0, 1), "Deleted");
    // The frame's checksum is fixed and the frame is in the file at once.
    uint8_t x = 0;
    for (int i = 0; i < 127; i++) x ^= cardImage1[128 + i];
    EXPECT_EQ(cardImage1[128 + 127], x);
    EXPECT_EQ(fileByte(card1_, 128), 0xA1);
    EXPECT_EQ(fileByte(card1_, 255), x);

    // The selection survives the command, so no second select is needed.
    m.command(M::DELETE_1);   // and back
    EXPECT_EQ(fileByte(card1_, 128), 0x51);
}

TEST_F(Manager, UndeleteBringsADeletedSaveBackButNotAFreeBlock)
{
    M m;
    m.select(1, 4);
    m.command(M::DELETE_1);
    EXPECT_EQ(cardImage1[5 * 128], 0x51);
    // Taken after the undelete, which has already written the file; from here on the file must not
    // change.
    const std::string before = readFile(card1_);
    m.select(1, 6);   // 0xA0: free
    m.command(M::DELETE_1);
    EXPECT_EQ(cardImage1[7 * 128], 0xA0);
    EXPECT_EQ(readFile(card1_), before);
    m.select(1, -1);
    m.command(M::DELETE_1);   // no selection: nothing
    EXPECT_EQ(readFile(card1_), before);
}

// The copy command takes the block selected in the source card, and Paste writes it to the block
// selected in the other card.
TEST_F(Manager, PasteCopiesTheFrameAndTheBlockAfterAYes)
{
    M m;
    EXPECT_FALSE(m.pasteEnabled());
    m.select(1, 3);
    m.command(M::COPY_TO_2);
    EXPECT_TRUE(m.pasteEnabled());
    m.select(2, 9);
    answer = false;
    m.command(M::PASTE);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Confirmation");
    EXPECT_EQ(prompts[0].text, "Are you sure you want to paste this selection?");
    EXPECT_TRUE(prompts[0].yesNo);
    EXPECT_EQ(m.text(2, 9, 1), "Free");

    // The copied block survives a No, so Paste can be given again without a new copy.
    answer = true;
    m.command(M::PASTE);
    EXPECT_EQ(m.text(2, 9, 2), "BASLUS-00001");
    const std::string file = readFile(card2_);
    // Item 9 is block 10 and item 3 is block 4. The directory frame is copied whole, so its
    // checksum still holds in the new place.
    EXPECT_EQ(file.substr(10 * 128, 128), std::string(reinterpret_cast<char*>(cardImage1) + 4 * 128, 128));
    EXPECT_EQ(file.substr(10 * 8192, 8192), std::string(reinterpret_cast<char*>(cardImage1) + 4 * 8192, 8192));
}

// The save travels from card 1 to card 2 and back onto item 0, the start of the three-block save.
// Each paste asks its one usual question; a block in use adds none.
TEST_F(Manager, PasteOverwritesABlockInUse)
{
    M m;
    m.select(1, 3);
    m.command(M::COPY_TO_2);
    m.select(2, 0);
    answer = true;
    m.command(M::PASTE);
    m.select(2, 0);
    m.command(M::COPY_TO_1);
    m.select(1, 0);
    m.command(M::PASTE);
    EXPECT_EQ(m.text(1, 0, 2), "BASLUS-00001");
    EXPECT_EQ(prompts.size(), 2u);
}

TEST_F(Manager, FormatAsksFirst)
{
    M m;
    answer = false;
    m.command(M::FORMAT_1);
    EXPECT_EQ(m.text(1, 0, 1), "Used");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "Are you sure you want to format this Memory Card?");
    answer = true;
    m.command(M::FORMAT_1);
    EXPECT_EQ(m.text(1, 0, 1), "Free");
    // 0xA0 is the state of a free block; finding it in the file shows that formatting is written
    // at once.
    EXPECT_EQ(readFile(card1_).substr(128, 1), std::string(1, '\xA0'));
}

TEST_F(Manager, ReloadReadsTheFileAgain)
{
    M m;
    Card changed;
    changed.directory(4)[0] = 0xA1;
    changed.fix(4);
    writeCard(card1_, changed);
    // The manager shows the loaded image, so a change in the file stays unseen until the reload.
    EXPECT_EQ(m.text(1, 3, 1), "Used");
    m.command(M::RELOAD_1);
    EXPECT_EQ(m.text(1, 3, 1), "Deleted");
}

TEST_F(Manager, OkKeepsTheChosenCardsAndSaves)
{
    const std::string other = path("memcards/other.mcr");
    M m;
    m.choose(2, other);
    EXPECT_EQ(m.path(2), other);
    m.command(M::OK);
    EXPECT_TRUE(m.closed());
    EXPECT_STREQ(emuConfig.Mcd2, other.c_str());
    // The settings are looked for in the file too, since the value in memory alone would not
    // outlast the run.
    EXPECT_NE(readFile(path("Kivo.cfg")).find("Mcd2 = \"" + other + "\""), std::string::npos);
}

// Choosing a card replaces the loaded image at once, before OK. Cancel therefore has to load the
// configured file again, or the emulator would go on with the other card.
TEST_F(Manager, CancelAfterSelectLoadsTheConfiguredCardsAgain)
{
    const std::string other = path("memcards/other.mcr");
    M m;
    m.choose(1, other);   // a new, formatted card
    EXPECT_EQ(m.text(1, 0, 1), "Free");
    m.command(M::CANCEL);
    EXPECT_STREQ(emuConfig.Mcd1, card1_.c_str());
    EXPECT_EQ(cardImage1[128], 0x51);
}

// The names are cleared before the manager is built, because it takes its paths from the settings
// then.
TEST_F(Manager, EmptyCardNamesGetTheDefaults)
{
    emuConfig.Mcd1[0] = 0;
    emuConfig.Mcd2[0] = 0;
    M m;
    EXPECT_EQ(m.path(1), "memcards/Mcd001.mcr");
    EXPECT_EQ(m.path(2), "memcards/Mcd002.mcr");
}

TEST_F(Manager, TheFiltersOfThePicker)
{
    EXPECT_STREQ(M::kFilters[0].name, "Psx Mcd Format (*.mcr;*.mc;*.mem;*.vgs;*.mcd;*.gme;*.ddf)");
    EXPECT_STREQ(M::kFilters[0].pattern, "*.mcr;*.mc;*.mem;*.vgs;*.mcd;*.gme;*.ddf");
    EXPECT_STREQ(M::kFilters[5].pattern, "*.ddf");
    EXPECT_STREQ(M::kFilters[6].name, "All Files");
}

}  // namespace
