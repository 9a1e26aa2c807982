#include "system/savestate.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/cpu.h"
#include "devices/cdrom.h"
#include "devices/mdec.h"
#include "devices/serial.h"
#include "hlebios/hle.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "system/boot.h"
#include "system/movie.h"
#include "system/state_stream.h"

int stateSlotUsed[5] = {-1, -1, -1, -1, -1};
int stateCurrentSlot = 0;

namespace {

constexpr char kHeader[32] = "STv3 KIVO v1.5";
constexpr size_t kMarkLength = 9;

// Closes the stream on every path out.
struct Stream {
    gzFile file;
    explicit Stream(gzFile f) : file(f) {}
    ~Stream()
    {
        if (file) gzclose(file);
    }
    int close()
    {
        const int r = gzclose(file);
        file = nullptr;
        return r == Z_OK ? 0 : -1;
    }
};

using DeviceFreeze = int (*)(StateStream, int);
// The kernel of the built-in BIOS comes last: readers that stop before it
// still load the rest.
constexpr DeviceFreeze kDeviceBlocks[] = {serialFreeze, cdFreeze, ioFreeze, timerFreeze, mdecStateFreeze, hleFreeze};

int transferDevices(StateStream stream, int mode)
{
    for (DeviceFreeze freeze : kDeviceBlocks)
        if (freeze(stream, mode) != 0) return -1;
    return 0;
}

// The SPU library's record size, or 0 when it reports nothing usable.
uint32_t spuRecordSize()
{
    SpuFreeze header{};
    spuLib.SPUfreeze(SPU_FREEZE_HEADER, &header);
    return header.size >= sizeof(SpuFreeze) && header.size <= STATE_MAX_SPU_RECORD ? header.size : 0;
}

int writeState(gzFile stream)
{
    if (stateWrite(stream, kHeader, sizeof kHeader) != 0) return -1;

    std::vector<uint8_t> picture(SCREEN_PIC_SIZE, 0);
    gpuLib.GPUgetScreenPic(picture.data());
    if (stateWrite(stream, picture.data(), picture.size()) != 0) return -1;

    if (stateWrite(stream, ram, RAM_SIZE) != 0 || stateWrite(stream, biosRom, BIOS_ROM_SIZE) != 0 ||
        stateWrite(stream, IoBlock, IO_BLOCK_SIZE) != 0 || stateWrite(stream, &cpuState, sizeof cpuState) != 0)
        return -1;

    auto gpu = std::make_unique<GpuFreeze>();
    gpu->version = 1;
    gpuLib.GPUfreeze(GPU_FREEZE_SAVE, gpu.get());
    if (stateWrite(stream, gpu.get(), sizeof(GpuFreeze)) != 0) return -1;

    const uint32_t size = spuRecordSize();
    if (size == 0) return -1;
    std::vector<uint8_t> spu(size, 0);
    auto* record = reinterpret_cast<SpuFreeze*>(spu.data());
    record->size = size;
    spuLib.SPUfreeze(SPU_FREEZE_SAVE, record);
    uint8_t sizeBytes[4];
    memStore32(sizeBytes, size);
    if (stateWrite(stream, sizeBytes, 4) != 0 || stateWrite(stream, spu.data(), size) != 0) return -1;

    return transferDevices(stream, STATE_WRITE);
}

int readState(gzFile stream)
{
    char header[sizeof kHeader];
    if (stateRead(stream, header, sizeof header) != 0 || std::memcmp(header, kHeader, kMarkLength) != 0) return -1;
    if (stateReserved(stream, STATE_READ, SCREEN_PIC_SIZE) != 0) return -1;

    if (stateRead(stream, ram, RAM_SIZE) != 0 || stateRead(stream, biosRom, BIOS_ROM_SIZE) != 0 ||
        stateRead(stream, IoBlock, IO_BLOCK_SIZE) != 0 || stateRead(stream, &cpuState, sizeof cpuState) != 0)
        return -1;

    auto gpu = std::make_unique<GpuFreeze>();
    if (stateRead(stream, gpu.get(), sizeof(GpuFreeze)) != 0) return -1;
    gpuLib.GPUfreeze(GPU_FREEZE_LOAD, gpu.get());

    // The SPU record must be the one this SPU library makes: a size that
    // differs (another library, or corrupt data) is refused before it is
    // allocated or handed over.
    uint8_t sizeBytes[4];
    if (stateRead(stream, sizeBytes, 4) != 0) return -1;
    const uint32_t size = memLoad32(sizeBytes);
    if (size < sizeof(SpuFreeze) || size > STATE_MAX_SPU_RECORD || size != spuRecordSize()) return -1;
    std::vector<uint8_t> spu(size);
    if (stateRead(stream, spu.data(), size) != 0) return -1;
    auto* record = reinterpret_cast<SpuFreeze*>(spu.data());
    if (record->size != size) return -1;
    spuLib.SPUfreeze(SPU_FREEZE_LOAD, record);

    return transferDevices(stream, STATE_READ);
}

// The label comes off the disc: a separator in it would lead the name out
// of sstates/, so it stands as '_'.
std::string slotPath(const char* format, int slot)
{
    char label[sizeof CdromLabel];
    std::memcpy(label, CdromLabel, sizeof label);
    label[sizeof label - 1] = '\0';
    for (char& c : label)
        if (c == '/' || c == '\\') c = '_';
    char name[64];
    std::snprintf(name, sizeof name, format, label, slot);
    return name;
}

void display(const char* format, int number)
{
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    gpuLib.GPUdisplayText(text);
}

void displayPath(const char* format, const char* path)
{
    char text[320];
    std::snprintf(text, sizeof text, format, path);
    gpuLib.GPUdisplayText(text);
}

std::string lastError;

int failWith(const char* why)
{
    lastError = why;
    return -1;
}

// The running machine kept in an unnamed temporary file, which vanishes with
// the descriptor: what a load that fails halfway puts back.
class Snapshot {
public:
    ~Snapshot()
    {
        if (fd_ >= 0) close(fd_);
    }
    int take()
    {
        const std::string dir = std::filesystem::temp_directory_path().string();
        fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::string name = dir + "/kivo-state-XXXXXX";
            fd_ = mkstemp(name.data());
            if (fd_ >= 0) unlink(name.c_str());
        }
        if (fd_ < 0) return -1;
        gzFile file = gzdopen(dup(fd_), "wb1");
        if (!file) return -1;
        Stream stream(file);
        return writeState(file) == 0 && stream.close() == 0 ? 0 : -1;
    }
    int restore()
    {
        if (lseek(fd_, 0, SEEK_SET) != 0) return -1;
        gzFile file = gzdopen(dup(fd_), "rb");
        if (!file) return -1;
        // The failed load already dropped every translation, and no guest
        // code has run since.
        Stream stream(file);
        return readState(file);
    }

private:
    int fd_ = -1;
};

void resetIfPending(int& resetPending)
{
    if (!resetPending) return;
    cpuReset();
    resetPending = 0;
}

}  // namespace

// The state is written to a temporary file that replaces the target only
// when the whole stream was written and closed, so that a failed save never
// destroys an older state.
int stateSave(const char* path)
{
    dirCreateForFile(path);
    const std::string temp = fileTempName(path);
    gzFile file = gzopen(temp.c_str(), "wb");
    if (!file) return -1;
    Stream stream(file);
    if (writeState(file) != 0 || stream.close() != 0) {
        std::remove(temp.c_str());
        return -1;
    }
    return fileReplace(temp.c_str(), path);
}

// A state that turns out short or damaged halfway must not leave a mixture
// of two machines: the running one is kept aside first and put back.
int stateLoad(const char* path)
{
    const int fd = fileOpenReadFd(path);
    if (fd < 0) return failWith(errno == EINVAL ? "not a regular file" : std::strerror(errno));
    gzFile file = gzdopen(fd, "rb");
    if (!file) {
        close(fd);
        return failWith("cannot be read");
    }
    Stream stream(file);
    Snapshot running;
    if (running.take() != 0) return failWith("the running machine could not be kept aside to load it safely");
    currentBackend->reset();
    if (readState(file) == 0) {
        lastError.clear();
        return 0;
    }
    running.restore();
    return failWith("not a state of this Kivo, or truncated or damaged; the running machine is unchanged");
}

const char* stateLastError() { return lastError.c_str(); }

int stateCheck(const char* path)
{
    gzFile file = gzopen(path, "rb");
    if (!file) return -1;
    Stream stream(file);
    currentBackend->reset();
    // Only the mark counts: a file that holds it and ends within the rest
    // of the header is still taken for a state.
    char header[sizeof kHeader];
    const int got = gzread(file, header, sizeof header);
    return got >= int(kMarkLength) && std::memcmp(header, kHeader, kMarkLength) == 0 ? 0 : -1;
}

void stateSlotsRefresh()
{
    for (int n = 0; n < 5; n++) stateSlotUsed[n] = stateCheck(stateMenuSlotPath(n).c_str());
}

std::string stateMenuSlotPath(int slot) { return slotPath("sstates/%10.10s.%3.3d", slot); }
std::string stateKeySlotPath(int slot) { return slotPath("sstates/%10.10s.%dss", slot); }
std::string stateKeyMoviePath(int slot) { return slotPath("sstates/%10.10s.%dsm", slot); }

void stateSaveKeySlot(int slot)
{
    stateCurrentSlot = slot;
    const std::string movie = stateKeyMoviePath(slot);
    dirCreateForFile(movie.c_str());
    movieStateCopy(0, movie.c_str());
    int32_t number = slot;
    gpuLib.GPUfreeze(GPU_FREEZE_SLOT, reinterpret_cast<GpuFreeze*>(&number));
    const int r = stateSave(stateKeySlotPath(slot).c_str());
    display(r == 0 ? "*KIVO*: Saved State %d" : "*KIVO*: Error Saving State %d", slot + 1);
}

void stateLoadKeySlot(int slot)
{
    stateCurrentSlot = slot;
    // The movie goes with the state; a load that fails takes the movie back
    // to where it was too.
    const std::string backup = fileTempName((stateKeyMoviePath(slot) + ".before").c_str());
    dirCreateForFile(backup.c_str());
    movieStateCopy(0, backup.c_str());
    movieStateCopy(1, stateKeyMoviePath(slot).c_str());
    const int r = stateLoad(stateKeySlotPath(slot).c_str());
    if (r != 0) {
        movieStateCopy(1, backup.c_str());
        consolePrintf("%s: %s\n", stateKeySlotPath(slot).c_str(), stateLastError());
    }
    std::remove(backup.c_str());
    display(r == 0 ? "*KIVO*: Loaded State %d" : "*KIVO*: Error Loading State %d", slot + 1);
}

void stateMenuSaveSlot(int slot, WindowHandle window, int& resetPending)
{
    pluginsOpen(window);
    resetIfPending(resetPending);
    gpuLib.GPUupdateLace();
    int32_t number = slot;
    gpuLib.GPUfreeze(GPU_FREEZE_SLOT, reinterpret_cast<GpuFreeze*>(&number));
    const int r = stateSave(stateMenuSlotPath(slot).c_str());
    display(r == 0 ? "*KIVO*: Saved State %d" : "*KIVO*: Error Saving State %d", slot + 1);
}

void stateMenuLoadSlot(int slot, WindowHandle window, int& resetPending)
{
    pluginsOpen(window);
    cpuReset();
    resetPending = 0;
    const int r = stateLoad(stateMenuSlotPath(slot).c_str());
    display(r == 0 ? "*KIVO*: Loaded State %d" : "*KIVO*: Error Loading State %d", slot + 1);
}

void stateMenuSaveFile(const char* path, WindowHandle window, int& resetPending)
{
    pluginsOpen(window);
    resetIfPending(resetPending);
    stateSave(path);
}

void stateMenuLoadFile(const char* path, WindowHandle window, int& resetPending)
{
    pluginsOpen(window);
    resetIfPending(resetPending);
    const int r = stateLoad(path);
    displayPath(r == 0 ? "*KIVO*: Loaded State %s" : "*KIVO*: Error Loading State %s", path);
}
