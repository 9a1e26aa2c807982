// Memory card files: the three formats written and read back, loading by
// size, partial writes at the right file offset, default names, failures
// that leave file and image alone, and the manager's block information.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devices/memcard.h"
#include "machine.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> messages;
void captureMessage(const char* text) { messages.emplace_back(text); }

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes image(const uint8_t* card) { return Bytes(card, card + CARD_SIZE); }

Bytes formatted()
{
    Bytes b(CARD_SIZE);
    cardFormatImage(b.data());
    return b;
}

// A card whose every byte tells where it is.
Bytes numbered(uint8_t seed)
{
    Bytes b(CARD_SIZE);
    for (uint32_t i = 0; i < CARD_SIZE; ++i) b[i] = uint8_t(i * 13 + (i >> 8) + seed);
    return b;
}

// The headers as the formats define them, written out byte by byte.
Bytes vgsHeader()
{
    Bytes h(64);
    std::memcpy(h.data(), "VgsM", 4);
    h[4] = h[8] = h[12] = 1;
    h[17] = 0x02;
    return h;
}

Bytes gmeHeader()
{
    Bytes h(3904);
    std::memcpy(h.data(), "123-456-STD", 11);
    h[18] = 0x01;
    h[20] = 0x01;
    h[21] = 'M';
    h[22] = 'Q';
    for (int i = 23; i <= 36; ++i) h[i] = 0xA0;
    h[38] = 0xFF;
    return h;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class MemoryCard : public ::testing::Test {
protected:
    std::string dir;
    char oldCwd[4096] = {};

    void SetUp() override
    {
        dir = testTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        messages.clear();
        messagesSetBoxSink(captureMessage);
        std::memset(cardImage1, 0x11, CARD_SIZE);
        std::memset(cardImage2, 0x22, CARD_SIZE);
    }

    void TearDown() override
    {
        messagesSetBoxSink(nullptr);
        ASSERT_EQ(chdir(oldCwd), 0);
    }

    static void setPath(char (&field)[256], const std::string& path)
    {
        std::snprintf(field, sizeof field, "%s", path.c_str());
    }
};

TEST_F(MemoryCard, FormattedImage)
{
    const Bytes b = formatted();
    EXPECT_EQ(b[0], 'M');
    EXPECT_EQ(b[1], 'C');
    EXPECT_EQ(b[127], 0x0E);
    for (int frame = 1; frame < 16; ++frame) {
        EXPECT_EQ(b[frame * 128], 0xA0);
        EXPECT_EQ(b[frame * 128 + 127], 0xA0);
    }
    size_t nonZero = 0;
    for (uint8_t v : b) nonZero += v != 0;
    EXPECT_EQ(nonZero, 3u + 2 * 15) << "only the marks and states above are set";
}

struct Format {
    const char* name;
    Bytes header;
};

const std::vector<Format>& formats()
{
    static const std::vector<Format> f = {
        {"card.mcr", {}},         {"card.mcd", {}},         {"card.mc", {}},    {"card.ddf", {}},
        {"card.gme", gmeHeader()}, {"card.mem", vgsHeader()}, {"card.vgs", vgsHeader()},
    };
    return f;
}

TEST_F(MemoryCard, EveryFormatRoundTrips)
{
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(cardCreate(f.name), 0);
        EXPECT_EQ(readFile(f.name), f.header + formatted());

        char path[256];
        setPath(path, f.name);
        cardLoad(1, path);
        EXPECT_EQ(image(cardImage1), formatted());

        const Bytes data = numbered(7);
        ASSERT_EQ(cardSaveWhole(f.name, data.data()), 0);
        EXPECT_EQ(readFile(f.name), f.header + data);
        cardLoad(2, path);
        EXPECT_EQ(image(cardImage2), data);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryCard, LoadingGoesBySizeNotName)
{
    const Bytes card = numbered(3);
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        // A header file of the wrong name is still read past its header.
        {"a.mcr", vgsHeader() + card},
        {"b.mcr", gmeHeader() + card},
        // A name asking for a header does not make a raw file one.
        {"c.mem", card},
        {"d.gme", card},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.name, c.file);
        char path[256];
        setPath(path, c.name);
        cardLoad(1, path);
        EXPECT_EQ(image(cardImage1), card);
    }
}

TEST_F(MemoryCard, FilesOfAnyOtherSizeAreReadFromTheirFirstByte)
{
    const Bytes card = numbered(5);
    for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(8192), size_t(CARD_SIZE - 1), size_t(CARD_SIZE + 1),
                        size_t(CARD_SIZE + 63), size_t(CARD_SIZE + 65), size_t(CARD_SIZE * 3)}) {
        SCOPED_TRACE(size);
        Bytes file(size);
        for (size_t i = 0; i < size; ++i) file[i] = card[i % CARD_SIZE] ^ uint8_t(i / CARD_SIZE);
        writeFile("odd.mcr", file);
        char path[256] = "odd.mcr";
        cardLoad(1, path);
        // A short file keeps a formatted tail, a long one is cut.
        Bytes expected = formatted();
        std::copy(file.begin(), file.begin() + std::min<size_t>(size, CARD_SIZE), expected.begin());
        EXPECT_EQ(image(cardImage1), expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryCard, PartialWritesLandAtTheFileOffsetOfItsSize)
{
    struct Case {
        const char* name;
        Bytes header;        // what the file starts with
        uint32_t offset;     // where frame 5 goes
    };
    const Case cases[] = {
        {"p.mcr", {}, 640},
        {"p.gme", gmeHeader(), 3904 + 640},
        {"p.mem", vgsHeader(), 64 + 640},
        {"q.mem", {}, 640},   // a raw file with a header name keeps raw offsets
    };
    const Bytes data = numbered(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = c.header + formatted();
        writeFile(c.name, before);
        ASSERT_EQ(cardSavePart(c.name, data.data(), 640, 128), 0);
        Bytes expected = before;
        std::copy(data.begin() + 640, data.begin() + 768, expected.begin() + c.offset);
        EXPECT_EQ(readFile(c.name), expected);
    }
}

// A file shorter than a card is padded when it is loaded; its first save
// writes the whole card, never one frame into the short file.
TEST_F(MemoryCard, ASaveToAShortFileWritesTheWholeCard)
{
    for (const char* name : {"short.mcr", "short.gme"}) {
        SCOPED_TRACE(name);
        const Bytes card = numbered(7);
        writeFile(name, Bytes(card.begin(), card.begin() + 16384));
        char path[256];
        setPath(path, name);
        cardLoad(1, path);
        Bytes expected = formatted();
        std::copy(card.begin(), card.begin() + 16384, expected.begin());
        ASSERT_EQ(image(cardImage1), expected);
        std::fill(cardImage1 + 0x8000, cardImage1 + 0x8080, uint8_t(0x3C));
        std::fill(expected.begin() + 0x8000, expected.begin() + 0x8080, uint8_t(0x3C));
        ASSERT_EQ(cardSavePart(name, cardImage1, 0x8000, 128), 0);
        const Bytes header = std::string(name).ends_with(".gme") ? gmeHeader() : Bytes{};
        EXPECT_EQ(readFile(name), header + expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryCard, PartialWriteToAMissingFileWritesTheWholeCard)
{
    const Bytes data = numbered(1);
    ASSERT_EQ(cardSavePart("new.mem", data.data(), 128, 128), 0);
    EXPECT_EQ(readFile("new.mem"), vgsHeader() + data);
    ASSERT_EQ(cardSavePart("sub/new.gme", data.data(), 0, 128), 0);
    EXPECT_EQ(readFile("sub/new.gme"), gmeHeader() + data);
}

TEST_F(MemoryCard, PartialWritesOutsideTheImageAreRefused)
{
    writeFile("r.mcr", formatted());
    const Bytes data = numbered(2);
    for (auto [offset, length] : {std::pair{CARD_SIZE - 127, 128u}, std::pair{CARD_SIZE + 128, 128u},
                                  std::pair{128u, 0xFFFFFFF0u}}) {
        EXPECT_EQ(cardSavePart("r.mcr", data.data(), offset, length), -1);
    }
    EXPECT_EQ(readFile("r.mcr"), formatted());
}

TEST_F(MemoryCard, EmptySettingsLoadTheDefaultCards)
{
    char path1[256] = "";
    char path2[256] = "";
    cardLoadBoth(path1, path2);
    EXPECT_STREQ(path1, "memcards/Mcd001.mcr");
    EXPECT_STREQ(path2, "memcards/Mcd002.mcr");
    EXPECT_EQ(readFile("memcards/Mcd001.mcr"), formatted());
    EXPECT_EQ(readFile("memcards/Mcd002.mcr"), formatted());
    EXPECT_EQ(image(cardImage1), formatted());
    EXPECT_EQ(image(cardImage2), formatted());

    // The second time the cards are there and are read, not created.
    const Bytes data = numbered(4);
    writeFile("memcards/Mcd002.mcr", data);
    cardLoad(2, path2);
    EXPECT_EQ(image(cardImage2), data);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MemoryCard, MissingGmeIsCreatedWithItsHeader)
{
    char path[256] = "fresh.gme";
    cardLoad(1, path);
    EXPECT_EQ(readFile("fresh.gme").size(), 134976u);
    EXPECT_EQ(readFile("fresh.gme"), gmeHeader() + formatted());
    EXPECT_EQ(image(cardImage1), formatted());
}

TEST_F(MemoryCard, UnreadableCardIsReportedAndTheImageKept)
{
    mkdir("folder.mcr", 0755);
    writeFile("plain", {1, 2, 3});
    for (const char* name : {"folder.mcr", "plain/card.mcr"}) {
        SCOPED_TRACE(name);
        messages.clear();
        char path[256];
        setPath(path, name);
        const Bytes before = image(cardImage1);
        cardLoad(1, path);
        EXPECT_EQ(image(cardImage1), before);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Failed loading MemCard " + std::string(name) + "\n");
    }
    // Nothing was put in their place.
    struct stat st;
    ASSERT_EQ(stat("folder.mcr", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(readFile("plain"), (Bytes{1, 2, 3}));
}

// Where no card can be made (a folder that cannot be created, as on a
// read-only disk), both cards are reported once, with the reason.
TEST_F(MemoryCard, CardsThatCannotBeCreatedAreReportedOnce)
{
    char path1[256] = "/proc/kivo-cards/Mcd001.mcr";
    char path2[256] = "/proc/kivo-cards/Mcd002.mcr";
    const Bytes before = image(cardImage1);
    cardLoadBoth(path1, path2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Memory cards cannot be created in /proc/kivo-cards: ", 0), 0u) << messages[0];
    EXPECT_EQ(image(cardImage1), before);
}

TEST_F(MemoryCard, FailedWholeWritesLeaveTheOldFile)
{
    const Bytes old = numbered(6);
    writeFile("keep.mcr", old);
    // The temporary file cannot be made: a directory has its name.
    ASSERT_EQ(mkdir(fileTempName("keep.mcr").c_str(), 0755), 0);
    const Bytes data = numbered(8);
    EXPECT_EQ(cardSaveWhole("keep.mcr", data.data()), -1);
    EXPECT_EQ(cardCreate("keep.mcr"), -1);
    EXPECT_EQ(readFile("keep.mcr"), old);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Failed saving MemCard keep.mcr\n");
    EXPECT_EQ(messages[1], "Failed creating MemCard keep.mcr\n");
}

TEST_F(MemoryCard, FailedPartialWriteIsReportedAndTheImageUnchanged)
{
    std::memcpy(cardImage1, numbered(3).data(), CARD_SIZE);
    const Bytes before = image(cardImage1);
    // Opens for update but takes no bytes.
    EXPECT_EQ(cardSavePart("/dev/full", cardImage1, 256, 128), -1);
    // Cannot be opened and cannot be created.
    writeFile("plain", {1});
    EXPECT_EQ(cardSavePart("plain/card.mcr", cardImage1, 256, 128), -1);
    EXPECT_EQ(image(cardImage1), before);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Failed saving MemCard /dev/full\n");
    EXPECT_EQ(messages[1], "Failed saving MemCard plain/card.mcr\n");
}

// ---- Block information --------------------------------------------------------

// Shift-JIS full-width characters, high byte first.
void putTitle(uint8_t* frame, const std::vector<uint16_t>& codes)
{
    for (size_t i = 0; i < codes.size(); ++i) {
        frame[4 + 2 * i] = uint8_t(codes[i] >> 8);
        frame[5 + 2 * i] = uint8_t(codes[i]);
    }
}

TEST_F(MemoryCard, BlockInfoOfAGameSave)
{
    cardFormatImage(cardImage2);
    uint8_t* dir = cardImage2 + 2 * 128;
    dir[0] = 0x51;
    std::memcpy(dir + 10, "BASLUS-00594SAVE01", 19);
    uint8_t* title = cardImage2 + 2 * 8192;
    title[0] = 'S';
    title[1] = 'C';
    title[2] = 0x12;   // two icon frames
    // "A9:" then "(z)" with a digit, the symbols and an unknown character.
    putTitle(title, {0x8260, 0x8258, 0x8146, 0x8169, 0x829A, 0x816A, 0x824F, 0x8144, 0x8168, 0x816D, 0x816E,
                     0x817C, 0x8281, 0x8279, 0x827A, 0x889F, 0x0041});
    for (int i = 0; i < 16; ++i) {
        title[96 + 2 * i] = uint8_t(0x10 + i);
        title[97 + 2 * i] = uint8_t(0x80 + i);
    }
    for (int i = 0; i < 128; ++i) {
        title[128 + i] = uint8_t(i);          // icon 0
        title[256 + i] = uint8_t(0xF0 - i);   // icon 1
        title[384 + i] = 0x33;                // a third frame that is not an icon
    }

    CardBlockInfo info;
    cardReadBlockInfo(2, 2, &info);
    EXPECT_STREQ(info.title, "A9:(z)0.\"[]-aZ[  ");
    EXPECT_EQ(0, std::memcmp(info.sjisTitle, title + 4, 96));
    EXPECT_STREQ(info.id, "BASLUS-00594");
    EXPECT_STREQ(info.name, "SAVE01");
    EXPECT_EQ(info.flags, 0x51);
    EXPECT_EQ(info.iconCount, 2);
    auto colour = [](int index) { return uint16_t((0x80 + index) << 8 | (0x10 + index)); };
    for (int i = 0; i < 128; ++i) {
        const uint8_t b0 = uint8_t(i), b1 = uint8_t(0xF0 - i);
        ASSERT_EQ(info.icons[0][2 * i], colour(b0 & 0xF)) << i;
        ASSERT_EQ(info.icons[0][2 * i + 1], colour(b0 >> 4)) << i;
        ASSERT_EQ(info.icons[1][2 * i], colour(b1 & 0xF)) << i;
        ASSERT_EQ(info.icons[1][2 * i + 1], colour(b1 >> 4)) << i;
    }
    for (uint16_t pixel : info.icons[2]) ASSERT_EQ(pixel, 0) << "only iconCount icons are filled";
}

TEST_F(MemoryCard, BlockInfoEdgeCases)
{
    cardFormatImage(cardImage1);
    CardBlockInfo info;

    // An empty title, a deleted middle block and a middle block in use.
    cardImage1[3 * 128] = 0xA2;
    cardReadBlockInfo(1, 3, &info);
    EXPECT_STREQ(info.title, "");
    EXPECT_EQ(info.flags, 0xA2);
    EXPECT_EQ(info.iconCount, 0);
    cardImage1[4 * 128] = 0x52;
    cardReadBlockInfo(1, 4, &info);
    EXPECT_EQ(info.flags & 0xF0, CARD_BLOCK_IN_USE);
    EXPECT_EQ(info.flags & 0x0F, CARD_BLOCK_MIDDLE);

    // A full-length title stops after 48 characters; a name without an end
    // stops at the record's size.
    uint8_t* title = cardImage1 + 5 * 8192;
    putTitle(title, std::vector<uint16_t>(48, 0x8260));
    std::memset(cardImage1 + 5 * 128 + 10, 'N', 118);
    cardReadBlockInfo(1, 5, &info);
    EXPECT_EQ(std::string(info.title), std::string(48, 'A'));
    EXPECT_EQ(std::string(info.id), std::string(12, 'N'));
    EXPECT_EQ(std::string(info.name), std::string(20, 'N'));

    // Blocks and cards that do not exist give a zeroed record.
    CardBlockInfo zero;
    std::memset(&zero, 0, sizeof zero);
    for (auto [card, block] : {std::pair{1, 0}, std::pair{1, 16}, std::pair{1, -1}, std::pair{3, 1}, std::pair{0, 1}}) {
        std::memset(&info, 0x5A, sizeof info);
        cardReadBlockInfo(card, block, &info);
        EXPECT_EQ(0, std::memcmp(&info, &zero, sizeof info)) << card << "/" << block;
    }
}

}  // namespace
