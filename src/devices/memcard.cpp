#include "devices/memcard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "platform/files.h"
#include "platform/messages.h"

uint8_t cardImage1[CARD_SIZE];
uint8_t cardImage2[CARD_SIZE];

namespace {

enum class CardFormat { Raw, Vgs, Gme };

// Writers pick the format by name, loaders by size.
CardFormat formatForName(const char* path)
{
    if (std::strstr(path, ".gme")) return CardFormat::Gme;
    if (std::strstr(path, ".mem") || std::strstr(path, ".vgs")) return CardFormat::Vgs;
    return CardFormat::Raw;
}

uint32_t headerForFileSize(long long size)
{
    if (size == CARD_VGS_FILE_SIZE) return CARD_VGS_HEADER_SIZE;
    if (size == CARD_GME_FILE_SIZE) return CARD_GME_HEADER_SIZE;
    return 0;
}

constexpr std::array<uint8_t, CARD_VGS_HEADER_SIZE> VGS_HEADER = [] {
    std::array<uint8_t, CARD_VGS_HEADER_SIZE> h{};
    h[0] = 'V';
    h[1] = 'g';
    h[2] = 's';
    h[3] = 'M';
    h[4] = 1;
    h[8] = 1;
    h[12] = 1;
    h[17] = 0x02;
    return h;
}();

constexpr std::array<uint8_t, CARD_GME_HEADER_SIZE> GME_HEADER = [] {
    std::array<uint8_t, CARD_GME_HEADER_SIZE> h{};
    constexpr char signature[] = "123-456-STD";
    for (size_t i = 0; i + 1 < sizeof signature; ++i) h[i] = uint8_t(signature[i]);
    h[18] = 0x01;
    h[20] = 0x01;
    h[21] = 'M';
    h[22] = 'Q';
    for (size_t i = 23; i <= 36; ++i) h[i] = 0xA0;
    h[38] = 0xFF;
    return h;
}();

// The file bytes of an image in the format the name asks for.
std::vector<uint8_t> cardFileBytes(const char* path, const uint8_t* image)
{
    std::vector<uint8_t> bytes;
    switch (formatForName(path)) {
    case CardFormat::Gme: bytes.assign(GME_HEADER.begin(), GME_HEADER.end()); break;
    case CardFormat::Vgs: bytes.assign(VGS_HEADER.begin(), VGS_HEADER.end()); break;
    case CardFormat::Raw: break;
    }
    bytes.insert(bytes.end(), image, image + CARD_SIZE);
    return bytes;
}

// Replaces the file as a whole; creates the directories above it first
// (the default cards live in "memcards/").
int writeCardFile(const char* path, const uint8_t* image)
{
    if (!*path || dirCreateForFile(path) != 0) return -1;
    // A file the user made read-only, or a device or pipe, is not replaced
    // behind their back.
    struct stat st;
    if (stat(path, &st) == 0 && (!S_ISREG(st.st_mode) || access(path, W_OK) != 0)) return -1;
    const std::vector<uint8_t> bytes = cardFileBytes(path, image);
    return fileWriteWhole(path, bytes.data(), bytes.size());
}

int writeFormattedCard(const char* path)
{
    std::vector<uint8_t> image(CARD_SIZE);
    cardFormatImage(image.data());
    return writeCardFile(path, image.data());
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads the card bytes of an open card file into image (131072 bytes). A
// file shorter than a card leaves a formatted tail; a longer one is cut.
int readCardFile(std::FILE* f, uint8_t* image)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const uint32_t skip = headerForFileSize(st.st_size);
    if (std::fseek(f, long(skip), SEEK_SET) != 0) return -1;
    const size_t got = std::fread(image, 1, CARD_SIZE, f);
    if (std::ferror(f)) return -1;
    if (got < CARD_SIZE) {
        std::vector<uint8_t> blank(CARD_SIZE);
        cardFormatImage(blank.data());
        std::memcpy(image + got, blank.data() + got, CARD_SIZE - got);
    }
    return 0;
}

// The title frame's characters: the full-width forms the manager can show,
// everything else a blank.
char sjisToAscii(uint16_t c)
{
    struct Symbol {
        uint16_t code;
        char ascii;
    };
    static constexpr Symbol symbols[] = {
        {0x8144, '.'}, {0x8146, ':'}, {0x8168, '"'}, {0x8169, '('}, {0x816A, ')'},
        {0x816D, '['}, {0x816E, ']'}, {0x817C, '-'},
    };
    for (const Symbol& s : symbols)
        if (s.code == c) return s.ascii;
    if (c >= 0x824F && c <= 0x827A) return char((c & 0xFF) - 0x1F);
    if (c >= 0x8281 && c <= 0x829A) return char((c & 0xFF) - 0x20);
    return ' ';
}

uint32_t failedSaves = 0;

int saveFailed(const char* path)
{
    ++failedSaves;
    showMessage("Failed saving MemCard %s\n", path);
    return -1;
}

// Card files of a size the loader pads (shorter than a card) cannot take a
// frame in place: their directory frames would end up in the wrong spot.
bool fullSizeFile(long long size)
{
    return size == CARD_SIZE || size == CARD_VGS_FILE_SIZE || size == CARD_GME_FILE_SIZE;
}

// The reason a card file could not be made, said once per directory and
// cause: both default cards live in one folder.
void reportCreateFailure(const char* path, int error)
{
    static std::string lastReported;
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
    const std::string key = folder + '\n' + std::to_string(error);
    if (key == lastReported) return;
    lastReported = key;
    showMessage("Memory cards cannot be created in %s: %s", folder.c_str(), std::strerror(error));
}

constexpr uint32_t TITLE_OFFSET = 4;
constexpr uint32_t TITLE_CHARS = 48;
constexpr uint32_t PALETTE_OFFSET = 96;
constexpr uint32_t NAME_OFFSET = 10;
constexpr uint32_t ID_LENGTH = 12;

}  // namespace

uint8_t* cardImageOf(int card)
{
    switch (card) {
    case 1: return cardImage1;
    case 2: return cardImage2;
    default: return nullptr;
    }
}

void cardFormatImage(uint8_t* image)
{
    std::memset(image, 0, CARD_SIZE);
    image[0] = 'M';
    image[1] = 'C';
    image[CARD_FRAME_SIZE - 1] = 'M' ^ 'C';
    for (int block = 1; block < CARD_BLOCKS; ++block) {
        uint8_t* frame = image + block * CARD_FRAME_SIZE;
        frame[0] = CARD_BLOCK_FREE;
        frame[CARD_FRAME_SIZE - 1] = CARD_BLOCK_FREE;
    }
}

void cardLoad(int card, char (&path)[256])
{
    uint8_t* image = cardImageOf(card);
    if (!image) return;
    if (!path[0]) std::snprintf(path, sizeof path, "memcards/Mcd00%d.mcr", card);
    File f(fileOpenRead(path));
    // Only a missing file is created: an unreadable one stays as it is.
    if (!f && errno == ENOENT) {
        if (writeFormattedCard(path) != 0) {
            reportCreateFailure(path, errno);
            return;
        }
        f.reset(fileOpenRead(path));
    }
    // Read beside the image so that a failing file changes nothing.
    std::vector<uint8_t> loaded(CARD_SIZE);
    if (!f || readCardFile(f.get(), loaded.data()) != 0) {
        showMessage("Failed loading MemCard %s\n", path);
        return;
    }
    std::memcpy(image, loaded.data(), CARD_SIZE);
}

void cardLoadBoth(char (&path1)[256], char (&path2)[256])
{
    cardLoad(1, path1);
    cardLoad(2, path2);
}

int cardCreate(const char* path)
{
    if (writeFormattedCard(path) == 0) return 0;
    showMessage("Failed creating MemCard %s\n", path);
    return -1;
}

int cardSaveWhole(const char* path, const uint8_t* image)
{
    return writeCardFile(path, image) == 0 ? 0 : saveFailed(path);
}

int cardSavePart(const char* path, const uint8_t* image, uint32_t offset, uint32_t length)
{
    if (offset > CARD_SIZE || length > CARD_SIZE - offset) return -1;
    // A device or pipe is refused (and never replaced by a file of ours).
    const int fd = fileOpenReadFd(path);
    if (fd < 0) {
        // A card file that went missing is written anew; one that is there
        // but cannot be read is left alone.
        return errno == ENOENT ? cardSaveWhole(path, image) : saveFailed(path);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return saveFailed(path);
    }
    if (!fullSizeFile(st.st_size)) {
        close(fd);
        return cardSaveWhole(path, image);
    }
    // Only the changed bytes differ from the file as it was, header and all,
    // but the file is replaced whole: a program killed during the save
    // leaves the old card or the new one, never a torn frame.
    std::vector<uint8_t> bytes(size_t(st.st_size));
    const bool read = pread(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    close(fd);
    if (!read || access(path, W_OK) != 0) return saveFailed(path);
    std::memcpy(bytes.data() + headerForFileSize(st.st_size) + offset, image + offset, length);
    return fileWriteWhole(path, bytes.data(), bytes.size(), false) == 0 ? 0 : saveFailed(path);
}

uint32_t cardFailedSaves() { return failedSaves; }

void cardReadBlockInfo(int card, int block, CardBlockInfo* info)
{
    std::memset(info, 0, sizeof *info);
    const uint8_t* image = cardImageOf(card);
    if (!image || block < 1 || block >= CARD_BLOCKS) return;
    const uint8_t* title = image + block * CARD_BLOCK_SIZE;
    const uint8_t* directory = image + block * CARD_FRAME_SIZE;

    info->iconCount = title[2] & 3;
    std::memcpy(info->sjisTitle, title + TITLE_OFFSET, sizeof info->sjisTitle);
    uint32_t length = 0;
    for (uint32_t i = 0; i < TITLE_CHARS; ++i) {
        const uint16_t c = uint16_t(title[TITLE_OFFSET + 2 * i] << 8 | title[TITLE_OFFSET + 2 * i + 1]);
        if (c == 0) break;
        info->title[length++] = sjisToAscii(c);
    }
    info->title[length] = 0;

    uint16_t palette[16];
    for (uint32_t i = 0; i < 16; ++i) palette[i] = memLoad16(title + PALETTE_OFFSET + 2 * i);
    for (int32_t icon = 0; icon < info->iconCount; ++icon) {
        const uint8_t* pixels = title + (icon + 1) * CARD_FRAME_SIZE;
        for (uint32_t i = 0; i < CARD_FRAME_SIZE; ++i) {
            info->icons[icon][2 * i] = palette[pixels[i] & 0xF];
            info->icons[icon][2 * i + 1] = palette[pixels[i] >> 4];
        }
    }

    info->flags = directory[0];
    std::memcpy(info->id, directory + NAME_OFFSET, ID_LENGTH);
    const uint32_t nameStart = NAME_OFFSET + ID_LENGTH;
    const uint32_t nameMax = std::min<uint32_t>(sizeof info->name - 1, CARD_FRAME_SIZE - nameStart);
    for (uint32_t i = 0; i < nameMax && directory[nameStart + i]; ++i) info->name[i] = char(directory[nameStart + i]);
}
