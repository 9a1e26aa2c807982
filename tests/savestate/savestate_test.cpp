// Save states: the file layout, slot names, the state commands, and states
// that are truncated, foreign or corrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "gzip_file.h"
#include "machine.h"
#include "plugins/plugins.h"
#include "system/boot.h"
#include "system/movie.h"
#include "system/savestate.h"

namespace {

// Offsets into the uncompressed stream.
constexpr size_t kPictureAt = 32;
// Each offset is the one before plus the size of the part that starts there, so RAM begins at 32 +
// 36864 = 36896. A part that changes size moves all the offsets after it.
constexpr size_t kRamAt = kPictureAt + 36864;
constexpr size_t kBiosAt = kRamAt + 2097152;
constexpr size_t kIoAt = kBiosAt + 524288;
constexpr size_t kCpuAt = kIoAt + 65536;
constexpr size_t kGpuAt = kCpuAt + 664;
// The sum comes to 3774144. A 32-bit size stands here and the SPU record follows 4 bytes later;
// what comes after the record has no fixed offset, because it depends on that size.
constexpr size_t kSpuSizeAt = kGpuAt + 1049608;

// Returns the bytes as they are on disk, still compressed, unlike gzipContents. A file that does
// not open gives an empty vector.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stands in for SPUfreeze: it leaves the record untouched and returns 0, which a save takes as a
// failure.
PluginLong PLUGIN_CALL reportNothing(uint32_t, SpuFreeze*) { return 0; }

TEST(StateSlotNames, LabelIsPaddedOrCutToTen)
{
    // Eight characters get two leading spaces; the eleven of SLUS_999.99 below lose their last 9,
    // so the extension follows "SLUS_999.9". Menu slots have a three-digit extension, key slots
    // one digit with "ss" for the state or "sm" for the movie.
    std::strcpy(CdromLabel, "GAME_005");
    EXPECT_EQ(stateMenuSlotPath(0), "sstates/  GAME_005.000");
    EXPECT_EQ(stateMenuSlotPath(4), "sstates/  GAME_005.004");
    EXPECT_EQ(stateKeySlotPath(8), "sstates/  GAME_005.8ss");
    EXPECT_EQ(stateKeyMoviePath(2), "sstates/  GAME_005.2sm");
    std::strcpy(CdromLabel, "SLUS_999.99");
    EXPECT_EQ(stateMenuSlotPath(1), "sstates/SLUS_999.9.001");
}

TEST(StateSlotNames, SeparatorsInTheLabelStayInsideTheFolder)
{
    // Both kinds of slash become underscores while the dots stay, so the name has no folder part
    // left to climb out with. The second label is exactly ten characters long and gets no padding.
    std::strcpy(CdromLabel, "/../../x");
    EXPECT_EQ(stateMenuSlotPath(0), "sstates/  _.._.._x.000");
    std::strcpy(CdromLabel, "..\\..\\BOOT");
    EXPECT_EQ(stateKeySlotPath(1), "sstates/.._.._BOOT.1ss");
    EXPECT_EQ(stateKeyMoviePath(1), "sstates/.._.._BOOT.1sm");
}

// Gives each test its own machine, with the demo program already under way, and a path for a state
// file in a temporary folder.
class SaveState : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config;
        // The tests call gpuLib and spuLib directly and replace their function pointers, so the
        // machine is set up with plugins.
        config.plugins = true;
        machine = std::make_unique<TestMachine>(config);
        ASSERT_TRUE(machine->ok());
        ASSERT_TRUE(machine->loadExe("demo"));
        machine->runCycles(3'000'000);
        dir = testTempDir("savestate");
        path = dir + "/state.gz";
    }

    std::unique_ptr<TestMachine> machine;
    std::string dir;
    std::string path;
};

TEST_F(SaveState, FileHasTheLayoutInOrder)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    const auto data = gzipContents(path);
    ASSERT_GT(data.size(), kSpuSizeAt + 4);
    // The string is built up to the first zero byte, so this also needs byte 14 to be zero; the
    // loop below covers the rest of the 32-byte header.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data())), "STv3 KIVO v1.5");
    for (size_t i = 14; i < 32; i++) EXPECT_EQ(data[i], 0) << i;
    EXPECT_EQ(std::memcmp(&data[kRamAt], ram, RAM_SIZE), 0);
    EXPECT_EQ(std::memcmp(&data[kBiosAt], biosRom, BIOS_ROM_SIZE), 0);
    // The CPU record is the raw CpuState structure. The GPU version read next also guards its
    // size: a record of other than 664 bytes would move that word away from kGpuAt.
    EXPECT_EQ(std::memcmp(&data[kCpuAt], &cpuState, sizeof cpuState), 0);
    EXPECT_EQ(memLoad32(&data[kGpuAt]), 1u) << "GpuFreeze version";
    SpuFreeze header{};
    // Asks the library for the header alone, which tells how large its full record is; the size in
    // the file has to be the same number.
    spuLib.SPUfreeze(SPU_FREEZE_HEADER, &header);
    EXPECT_EQ(memLoad32(&data[kSpuSizeAt]), header.size);
    // The 4 skips the size word, and the 8 is where the version lies within the SPU record.
    EXPECT_EQ(std::memcmp(&data[kSpuSizeAt + 4 + 8], &header.version, 4), 0);
}

TEST_F(SaveState, LoadRestoresTheMachine)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    std::vector<uint8_t> ramBefore(ram, ram + RAM_SIZE);
    const CpuState cpuBefore = cpuState;
    // The GPU record takes 1049608 bytes in the file, so these copies are kept on the heap rather
    // than on the stack.
    auto vramBefore = std::make_unique<GpuFreeze>();
    gpuLib.GPUfreeze(GPU_FREEZE_SAVE, vramBefore.get());

    // Running on and then overwriting RAM and pc makes the machine differ from the saved one, so
    // the comparisons below cannot pass unless the load puts the state back.
    machine->runCycles(2'000'000);
    std::memset(ram, 0xA5, 4096);
    cpuState.pc = 0x12345678;

    ASSERT_EQ(stateLoad(path.c_str()), 0);
    EXPECT_EQ(std::memcmp(ram, ramBefore.data(), RAM_SIZE), 0);
    EXPECT_EQ(std::memcmp(&cpuState, &cpuBefore, sizeof cpuState), 0);
    auto vramAfter = std::make_unique<GpuFreeze>();
    gpuLib.GPUfreeze(GPU_FREEZE_SAVE, vramAfter.get());
    EXPECT_EQ(std::memcmp(vramAfter->vram, vramBefore->vram, sizeof vramAfter->vram), 0);
    EXPECT_EQ(stateCheck(path.c_str()), 0);
}

TEST_F(SaveState, OlderHeaderIsAccepted)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    auto data = gzipContents(path);
    // Replaces just the 14 characters of the text, of which the last digit differs; the nine-byte
    // mark and the data behind the header stay as saved.
    std::memcpy(data.data(), "STv3 KIVO v1.4", 14);
    gzipWrite(path, data);
    EXPECT_EQ(stateCheck(path.c_str()), 0);
    EXPECT_EQ(stateLoad(path.c_str()), 0);
}

TEST_F(SaveState, BadFilesFailToLoad)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    const auto good = gzipContents(path);
    SpuFreeze header{};
    spuLib.SPUfreeze(SPU_FREEZE_HEADER, &header);

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool gzip;
    };
    // Changes the size word alone and leaves the record as it was, so these cases fail on the size
    // and not on missing data.
    auto withSpuSize = [&](uint32_t size) {
        auto d = good;
        memStore32(&d[kSpuSizeAt], size);
        return d;
    };
    auto truncated = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
    auto otherHeader = good;
    // One character differs, but within the nine bytes that are checked, unlike the version digit
    // in the test above.
    std::memcpy(otherHeader.data(), "STv2 KIVO", 9);
    // The cuts fall in successive parts of the file: byte 20 is inside the 32-byte header, and the
    // last cut drops the final 10 bytes. As a signed 32-bit number 0xFFFFFFF0 is -16. The last
    // case is 4 bytes more than the loaded library reports.
    const std::vector<Case> cases = {
        {"empty file", {}, false},
        {"not gzip", std::vector<uint8_t>(4000, 'x'), false},
        {"another header", otherHeader, true},
        {"truncated in the header", truncated(20), true},
        {"truncated in RAM", truncated(kRamAt + 1000), true},
        {"truncated in the GPU record", truncated(kGpuAt + 5000), true},
        {"truncated in the SPU record", truncated(kSpuSizeAt + 100), true},
        {"truncated in the device blocks", truncated(good.size() - 10), true},
        {"SPU size zero", withSpuSize(0), true},
        {"SPU size huge", withSpuSize(0x7FFFFFFF), true},
        {"SPU size negative", withSpuSize(0xFFFFFFF0), true},
        {"SPU size of another library", withSpuSize(header.size + 4), true},
    };
    const std::string bad = dir + "/bad.gz";
    for (const Case& c : cases) {
        // The first two cases are written as they are, because gzipWrite would turn them into
        // well-formed gzip files and test something else.
        if (c.gzip) {
            gzipWrite(bad, c.data);
        } else {
            std::ofstream out(bad, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.data.data()), std::streamsize(c.data.size()));
        }
        EXPECT_EQ(stateLoad(bad.c_str()), -1) << c.name;
    }
    EXPECT_EQ(stateLoad((dir + "/missing.gz").c_str()), -1);
    EXPECT_EQ(stateCheck((dir + "/missing.gz").c_str()), -1);
}

TEST_F(SaveState, FailedSaveKeepsTheOldFile)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    const auto before = readFile(path);
    // An SPU library that reports no record makes the save fail midway.
    const SPUfreezeFn real = spuLib.SPUfreeze;
    // The pointer is global, so it has to be put back before the test ends. The check in between
    // is an EXPECT, which carries on after a failure, and so the restoring line is reached.
    spuLib.SPUfreeze = reportNothing;
    EXPECT_EQ(stateSave(path.c_str()), -1);
    spuLib.SPUfreeze = real;
    // Compares the compressed bytes on disk: the failed save must not have touched the file at
    // all, not merely have left equal contents.
    EXPECT_EQ(readFile(path), before);
    // The folder may hold nothing but the old state, so a partly written file left under another
    // name fails here.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "state.gz") << "left behind: " << entry.path();
}

// What the state commands show and hand to GPUfreeze.
std::vector<std::string> shown;
// Slot numbers as the GPU library gets them, counted from zero.
std::vector<int32_t> slots;
// Kept at namespace scope because the replacement is a plain function pointer and cannot carry the
// original with it. It must be set before recordSlot or traceFreeze is installed, since both
// forward to it.
GPUfreezeFn realGpuFreeze;

// For GPU_FREEZE_SLOT the record pointer really points to a 32-bit slot number, hence the cast.
// Calls of each type are passed on, so saving and loading still work while being watched.
PluginLong PLUGIN_CALL recordSlot(uint32_t type, GpuFreeze* record)
{
    if (type == GPU_FREEZE_SLOT) slots.push_back(*reinterpret_cast<int32_t*>(record));
    return realGpuFreeze(type, record);
}

void PLUGIN_CALL recordText(const char* text) { shown.emplace_back(text); }

TEST_F(SaveState, MenuSaveNamesTheSlotFromOne)
{
    std::strcpy(CdromLabel, "GAME_005");
    shown.clear();
    slots.clear();
    realGpuFreeze = gpuLib.GPUfreeze;
    const GPUdisplayTextFn realText = gpuLib.GPUdisplayText;
    gpuLib.GPUfreeze = recordSlot;
    gpuLib.GPUdisplayText = recordText;

    int resetPending = 0;
    // Slot 2 is counted from zero for the GPU library and the file extension (.002), but from one
    // in the text shown, "Saved State 3".
    stateMenuSaveSlot(2, nullptr, resetPending);
    EXPECT_EQ(slots, std::vector<int32_t>{2});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "*KIVO*: Saved State 3");
    EXPECT_TRUE(std::filesystem::exists("sstates/  GAME_005.002"));
    stateSlotsRefresh();
    // Here 0 means that the slot has a file and -1 that it has none, which is easy to read the
    // wrong way round.
    EXPECT_EQ(stateSlotUsed[2], 0);
    EXPECT_EQ(stateSlotUsed[1], -1);

    stateMenuLoadSlot(2, nullptr, resetPending);
    EXPECT_EQ(shown.back(), "*KIVO*: Loaded State 3");
    stateMenuLoadSlot(1, nullptr, resetPending);
    EXPECT_EQ(shown.back(), "*KIVO*: Error Loading State 2");

    gpuLib.GPUfreeze = realGpuFreeze;
    gpuLib.GPUdisplayText = realText;
}

TEST_F(SaveState, KeySlotsCarryTheirMovieCopy)
{
    std::strcpy(CdromLabel, "KEYS");
    movieOpen();   // as at program start: the playback build's copy source
    shown.clear();
    const GPUdisplayTextFn realText = gpuLib.GPUdisplayText;
    gpuLib.GPUdisplayText = recordText;
    // One call writes two files that differ in the last letter of the extension: the state (.4ss)
    // and the copy of the movie (.4sm).
    stateSaveKeySlot(4);
    EXPECT_EQ(stateCurrentSlot, 4);
    EXPECT_EQ(shown.back(), "*KIVO*: Saved State 5");
    EXPECT_TRUE(std::filesystem::exists("sstates/      KEYS.4ss"));
    EXPECT_TRUE(std::filesystem::exists("sstates/      KEYS.4sm"));
    stateLoadKeySlot(4);
    EXPECT_EQ(shown.back(), "*KIVO*: Loaded State 5");
    stateLoadKeySlot(6);
    EXPECT_EQ(shown.back(), "*KIVO*: Error Loading State 7");
    gpuLib.GPUdisplayText = realText;
    movieClose();
}

// The backend's reset is counted: every load and check starts with it, so
// that translated code is forgotten, and cpuReset makes one of its own.
const CpuBackend* realBackend;
CpuBackend countingBackend;
int backendResets;

// Counts and then does the real reset, so the emulation behaves as it would without the counter.
void countReset()
{
    backendResets++;
    realBackend->reset();
}

// Puts a copy of the current backend in place, with just its reset replaced, for as long as the
// object lives. Use one at a time: a second would take the counting backend for the real one, and
// countReset would then call itself without end.
struct CountedBackend {
    CountedBackend()
    {
        realBackend = currentBackend;
        countingBackend = *currentBackend;
        countingBackend.reset = countReset;
        currentBackend = &countingBackend;
        backendResets = 0;
    }
    // Runs also when an ASSERT leaves the test early, and before the fixture's TearDown, so the
    // machine is taken down with its own backend in place.
    ~CountedBackend() { currentBackend = realBackend; }
};

TEST_F(SaveState, OnlyTheNineByteMarkIsChecked)
{
    struct Case {
        const char* name;
        std::string content;
        int check;
    };
    // The mark "STv3 KIVO" is nine characters; cut to eight it is refused. What follows it is not
    // looked at: neither v9.9 nor a header filled with x instead of zeros matters to the check.
    const Case cases[] = {
        {"the mark alone", "STv3 KIVO", 0},
        {"a short header", "STv3 KIVO v1.5", 0},
        {"another version", std::string("STv3 KIVO v9.9") + std::string(18, 'x'), 0},
        {"the mark cut", "STv3 KIV", -1},
        {"another mark", std::string("STv3 KIVX v1.5") + std::string(18, '\0'), -1},
        {"nothing", "", -1},
    };
    const std::string file = dir + "/check.gz";
    for (const Case& c : cases) {
        gzipWrite(file, std::vector<uint8_t>(c.content.begin(), c.content.end()));
        EXPECT_EQ(stateCheck(file.c_str()), c.check) << c.name;
        // Even the files that pass the check hold nothing beyond the header, so loading them has
        // to fail.
        EXPECT_EQ(stateLoad(file.c_str()), -1) << c.name << ": too short for a state";
    }
}

TEST_F(SaveState, LoadAndCheckResetTheBackendFirst)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    const std::string other = dir + "/other.gz";
    auto foreign = gzipContents(path);
    // The rest of the file remains a complete state, so the mark is the one reason to refuse it.
    std::memcpy(foreign.data(), "NOT KIVO!", 9);
    gzipWrite(other, foreign);
    // Makes RAM differ from what the file holds; otherwise a load that had read RAM before
    // refusing could go unnoticed.
    std::memset(ram, 0x5A, 64);
    const std::vector<uint8_t> ramBefore(ram, ram + RAM_SIZE);

    // Created after the save above, so the counts below start from zero and come from loads and
    // checks alone.
    const CountedBackend counted;
    EXPECT_EQ(stateLoad(other.c_str()), -1);
    EXPECT_EQ(backendResets, 1) << "reset even for a file that is not a state";
    EXPECT_EQ(std::memcmp(ram, ramBefore.data(), RAM_SIZE), 0) << "refused before anything was read";
    EXPECT_EQ(stateCheck(other.c_str()), -1);
    EXPECT_EQ(backendResets, 2);
    EXPECT_EQ(stateCheck(path.c_str()), 0);
    EXPECT_EQ(backendResets, 3);
    EXPECT_EQ(stateLoad((dir + "/missing.gz").c_str()), -1);
    EXPECT_EQ(stateCheck((dir + "/missing.gz").c_str()), -1);
    EXPECT_EQ(backendResets, 3) << "a file that does not open resets nothing";
    // A load that succeeds resets once as well, taking the count from 3 to 4.
    EXPECT_EQ(stateLoad(path.c_str()), 0);
    EXPECT_EQ(backendResets, 4);
}

// The order in which the state commands call the GPU library and save.
std::vector<std::string> calls;
// A movie file to look for at the moment the slot number reaches the GPU library; while it is
// empty, traceFreeze logs nothing about movies.
std::string watchedMovie;
GPUupdateLaceFn realUpdateLace;

// Logs the call before passing it on, so the entries are in calling order. A type other than the
// slot and the save is logged as "load".
PluginLong PLUGIN_CALL traceFreeze(uint32_t type, GpuFreeze* record)
{
    if (type == GPU_FREEZE_SLOT) {
        calls.push_back("slot " + std::to_string(*reinterpret_cast<int32_t*>(record)));
        // Looking at the file now, and not after the command, is what shows that the copy was made
        // before the GPU library heard of the slot.
        if (!watchedMovie.empty())
            calls.push_back(std::filesystem::exists(watchedMovie) ? "movie copied" : "no movie copy");
    } else {
        calls.push_back(type == GPU_FREEZE_SAVE ? "save" : "load");
    }
    return realGpuFreeze(type, record);
}

void PLUGIN_CALL traceUpdateLace()
{
    calls.emplace_back("lace");
    realUpdateLace();
}

void PLUGIN_CALL traceText(const char* text) { calls.emplace_back(text); }

// Replaces the GPU library's functions with ones that log to a single list, so that a test can
// compare the whole order of calls with one expected list.
class StateCommands : public SaveState {
protected:
    void SetUp() override
    {
        // Has to come first: it sets up the machine with its plugins, and the pointers kept below
        // are read after that.
        SaveState::SetUp();
        std::strcpy(CdromLabel, "CMDS");
        calls.clear();
        watchedMovie.clear();
        realGpuFreeze = gpuLib.GPUfreeze;
        realUpdateLace = gpuLib.GPUupdateLace;
        realText_ = gpuLib.GPUdisplayText;
        realSpuFreeze_ = spuLib.SPUfreeze;
        gpuLib.GPUfreeze = traceFreeze;
        gpuLib.GPUupdateLace = traceUpdateLace;
        gpuLib.GPUdisplayText = traceText;
    }
    // Also undoes failSaves, so a test that calls it need not restore anything. It runs before the
    // fixture's machine is destroyed.
    void TearDown() override
    {
        gpuLib.GPUfreeze = realGpuFreeze;
        gpuLib.GPUupdateLace = realUpdateLace;
        gpuLib.GPUdisplayText = realText_;
        spuLib.SPUfreeze = realSpuFreeze_;
    }
    // Makes saves fail from here to the end of the test. The GPU record comes before the SPU's, so
    // "save" is still logged in a save that fails.
    void failSaves() { spuLib.SPUfreeze = reportNothing; }

    // Kept just to be restored: traceText does not pass the text on, so nothing else needs the
    // original.
    GPUdisplayTextFn realText_ = nullptr;
    SPUfreezeFn realSpuFreeze_ = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(StateCommands, MenuSaveToASlot)
{
    int resetPending = 0;
    stateMenuSaveSlot(0, nullptr, resetPending);
    // The lace update comes before the slot number, the slot number before the state, and the text
    // last, when the outcome is known.
    EXPECT_EQ(calls, (Calls{"lace", "slot 0", "save", "*KIVO*: Saved State 1"}));
    EXPECT_TRUE(std::filesystem::exists("sstates/      CMDS.000"));

    calls.clear();
    failSaves();
    stateMenuSaveSlot(4, nullptr, resetPending);
    EXPECT_EQ(calls, (Calls{"lace", "slot 4", "save", "*KIVO*: Error Saving State 5"}));
}

TEST_F(StateCommands, APendingResetIsDoneBeforeASave)
{
    const CountedBackend counted;
    // A recognisable pc: whether it comes back from the saved file tells if the machine was reset
    // before the save.
    cpuState.pc = 0x80012340;
    int resetPending = 0;
    stateMenuSaveFile(path.c_str(), nullptr, resetPending);
    EXPECT_EQ(backendResets, 0);
    EXPECT_EQ(calls, (Calls{"save"})) << "saving to a chosen file shows nothing";
    ASSERT_EQ(stateLoad(path.c_str()), 0);
    EXPECT_EQ(cpuState.pc, 0x80012340u) << "the running machine was saved";

    // The stateLoad just above made a reset of its own, which must not count towards the save's.
    backendResets = 0;
    resetPending = 1;
    stateMenuSaveSlot(1, nullptr, resetPending);
    EXPECT_EQ(resetPending, 0);
    EXPECT_EQ(backendResets, 1);

    cpuState.pc = 0x80012340;
    resetPending = 1;
    stateMenuSaveFile(path.c_str(), nullptr, resetPending);
    EXPECT_EQ(resetPending, 0);
    ASSERT_EQ(stateLoad(path.c_str()), 0);
    EXPECT_NE(cpuState.pc, 0x80012340u) << "the machine was reset before the save";
}

TEST_F(StateCommands, MenuLoadFromASlotAlwaysResets)
{
    int resetPending = 0;
    stateMenuSaveSlot(3, nullptr, resetPending);
    calls.clear();
    const CountedBackend counted;
    resetPending = 1;
    stateMenuLoadSlot(3, nullptr, resetPending);
    EXPECT_EQ(resetPending, 0);
    // The pending flag does not add a third reset: a load from a slot calls cpuReset whether or
    // not one is pending, and clears the flag.
    EXPECT_EQ(backendResets, 2) << "cpuReset, then the load's own";
    // The running machine is kept aside before the load, in case it fails.
    EXPECT_EQ(calls, (Calls{"save", "load", "*KIVO*: Loaded State 4"}));

    calls.clear();
    backendResets = 0;
    stateMenuLoadSlot(0, nullptr, resetPending);
    EXPECT_EQ(backendResets, 1) << "cpuReset without a pending reset; the missing file adds none";
    EXPECT_EQ(calls, (Calls{"*KIVO*: Error Loading State 1"}));
}

TEST_F(StateCommands, MenuLoadFromAChosenFileNamesIt)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    calls.clear();
    const CountedBackend counted;
    int resetPending = 0;
    stateMenuLoadFile(path.c_str(), nullptr, resetPending);
    // The single reset is the load's own. Unlike a load from a slot, one from a chosen file calls
    // cpuReset only when a reset is pending.
    EXPECT_EQ(backendResets, 1) << "no reset was pending";
    EXPECT_EQ(calls, (Calls{"save", "load", "*KIVO*: Loaded State " + path}));

    calls.clear();
    backendResets = 0;
    resetPending = 1;
    const std::string missing = dir + "/none.gz";
    stateMenuLoadFile(missing.c_str(), nullptr, resetPending);
    EXPECT_EQ(resetPending, 0);
    EXPECT_EQ(backendResets, 1) << "the pending reset; the missing file resets nothing";
    EXPECT_EQ(calls, (Calls{"*KIVO*: Error Loading State " + missing}));
}

// Keys: the movie copy comes first, even when the state then fails.
TEST_F(StateCommands, KeySaveCopiesTheMovieFirst)
{
    movieOpen();
    watchedMovie = stateKeyMoviePath(2);
    stateSaveKeySlot(2);
    EXPECT_EQ(stateCurrentSlot, 2);
    // Saving by key makes no lace update, unlike the menu's save.
    EXPECT_EQ(calls, (Calls{"slot 2", "movie copied", "save", "*KIVO*: Saved State 3"}));

    calls.clear();
    std::filesystem::remove(watchedMovie);
    watchedMovie = stateKeyMoviePath(8);
    failSaves();
    stateSaveKeySlot(8);
    // The current slot moves to 8 although the save fails.
    EXPECT_EQ(stateCurrentSlot, 8);
    EXPECT_EQ(calls, (Calls{"slot 8", "movie copied", "save", "*KIVO*: Error Saving State 9"}));
    movieClose();
}

// Keys: the slot's movie comes with its state; when the state fails to
// load, the movie goes back to where it was with the running game.
TEST_F(StateCommands, KeyLoadRestoresTheMovieWithTheState)
{
    movieOpen();
    std::filesystem::create_directories("sstates");
    {
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before the load below reads it.
        std::ofstream(stateKeyMoviePath(5), std::ios::binary) << "1\n11\n";
    }
    stateLoadKeySlot(5);
    EXPECT_EQ(stateCurrentSlot, 5);
    EXPECT_EQ(calls, (Calls{"*KIVO*: Error Loading State 6"}));
    auto played = readFile("tmp.tmp");
    EXPECT_EQ(std::string(played.begin(), played.end()), "") << "no state, so the movie stayed where it was";

    // Saves the state alone. stateSaveKeySlot would also copy the current movie over the slot's,
    // and the text written above would be lost.
    ASSERT_EQ(stateSave(stateKeySlotPath(5).c_str()), 0);
    calls.clear();
    stateLoadKeySlot(5);
    EXPECT_EQ(calls, (Calls{"save", "load", "*KIVO*: Loaded State 6"}));
    played = readFile("tmp.tmp");
    EXPECT_EQ(std::string(played.begin(), played.end()), "1\n11\n") << "the slot's movie came with its state";
    movieClose();
}

// A state that breaks off halfway leaves the running machine exactly as it
// was: memory, registers and video memory.
TEST_F(SaveState, ATruncatedStateLeavesTheRunningMachineAlone)
{
    ASSERT_EQ(stateSave(path.c_str()), 0);
    const auto whole = gzipContents(path);
    // Moves the machine on from the saved state, so that any part taken over from a broken file
    // would show as a difference.
    machine->runCycles(1'000'000);
    const std::vector<uint8_t> ramBefore(ram, ram + RAM_SIZE);
    const CpuState cpuBefore = cpuState;
    auto gpuBefore = std::make_unique<GpuFreeze>();
    gpuLib.GPUfreeze(GPU_FREEZE_SAVE, gpuBefore.get());
    // The cuts break off 1000 bytes into RAM, 5000 bytes into the GPU record and 10 bytes before
    // the end, the last when nearly the whole state is there. The machine does not run between
    // rounds, so one set of earlier copies serves all three.
    for (size_t cut : {kRamAt + 1000, kGpuAt + 5000, whole.size() - 10}) {
        SCOPED_TRACE(cut);
        const std::string broken = dir + "/broken.gz";
        gzipWrite(broken, std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_EQ(stateLoad(broken.c_str()), -1);
        EXPECT_NE(std::string(stateLastError()).find("unchanged"), std::string::npos) << stateLastError();
        EXPECT_EQ(std::memcmp(ram, ramBefore.data(), RAM_SIZE), 0);
        EXPECT_EQ(std::memcmp(&cpuState, &cpuBefore, sizeof cpuState), 0);
        auto gpuAfter = std::make_unique<GpuFreeze>();
        gpuLib.GPUfreeze(GPU_FREEZE_SAVE, gpuAfter.get());
        EXPECT_EQ(std::memcmp(gpuAfter->vram, gpuBefore->vram, sizeof gpuAfter->vram), 0);
    }
}

}  // namespace
