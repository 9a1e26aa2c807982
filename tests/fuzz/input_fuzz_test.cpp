// Every kind of file a user hands Kivo, mutated many times over from a seed:
// executables, ISO images, cue sheets, CloneCD descriptions, save states,
// memory cards, movies and the libraries' settings files. Under the
// sanitizers, each must be taken or refused cleanly: no crash, no read or
// write outside its buffers, no hang. The text seeds live in corpus/; the
// binary ones are made here the way the suite makes them elsewhere.
// KIVO_FUZZ_RUNS sets the mutations per kind (a longer run than make test's).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "devices/memcard.h"
#include "gzip_file.h"
#include "machine.h"
#include "output_settings.h"
#include "pad_mapping.h"
#include "pad_settings.h"
#include "plugins/plugin_interface.h"
#include "plugins/plugins.h"
#include "run_program.h"
#include "settings.h"
#include "system/boot.h"
#include "system/movie.h"
#include "system/savestate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test takes one valid seed, and fuzz passes it and then its mutated copies to a lambda that
// calls the reader under test, mostly through a file in the test's folder. Mutator is seeded from
// the run number, so a given run yields the same bytes every time. The CD tests reach the image
// library through CdrLibrary. The number of runs is KIVO_FUZZ_RUNS when that reads as a number
// above 0; unset, zero, negative or non-numeric text gives the test's own standard.
int runsPerKind(int standard)
{
    const char* env = std::getenv("KIVO_FUZZ_RUNS");
    const int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : standard;
}

// A file that cannot be opened gives empty Bytes, which fuzz then reports as a missing seed.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates first, so a short mutation does not keep the tail of a longer one before it. The
// stream closes on return, so the data is written out before a reader opens the file.
void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

Bytes seed(const char* name) { return readFile(std::string(KIVO_SOURCE_DIR) + "/tests/fuzz/corpus/" + name); }

// Deterministic mutations of the kinds that break parsers: flipped bits,
// bytes and words set to boundary values, cuts, repeated and lost runs.
class Mutator {
public:
    // Multiplying by a large odd number spreads neighbouring seeds apart. The added 1 gives seed 0
    // a state of 1, since next() could never leave a state of 0.
    explicit Mutator(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    // Makes one to eight edits, each on the result of the one before. The range from..to limits
    // where an edit begins, not where it ends: a word or a removed run may reach past to. The
    // offsets stay the same when earlier edits have moved the data. The argument to must be at
    // least 1.
    Bytes mutate(const Bytes& original, size_t from = 0, size_t to = SIZE_MAX)
    {
        Bytes b = original;
        const int edits = 1 + int(next() % 8);
        for (int e = 0; e < edits; e++) {
            // An earlier cut at offset 0 can leave nothing, and the code below needs at least one
            // byte to pick a position.
            if (b.empty()) {
                b.push_back(uint8_t(next()));
                continue;
            }
            const size_t end = std::min(to, b.size());
            // Keeps start below end, so the modulo is never by zero. If a cut left 100 bytes and
            // from is 32768, end is 100, start is 99 and the edit falls on the last byte.
            const size_t start = std::min(from, end - 1);
            const size_t at = start + size_t(next() % (end - start));
            switch (next() % 7) {
            case 0: b[at] ^= uint8_t(1u << (next() % 8)); break;
            case 1: b[at] = kBytes[next() % std::size(kBytes)]; break;
            case 2: {
                const uint32_t w = kWords[next() % std::size(kWords)];
                // Stored low byte first, so 0x1F000000 becomes 00 00 00 1F; near the end only the
                // bytes that fit are written.
                for (size_t i = 0; i < 4 && at + i < b.size(); i++) b[at + i] = uint8_t(w >> (8 * i));
                break;
            }
            case 3: b.resize(at); break;
            case 4: {
                const size_t n = std::min<size_t>(1 + next() % 64, b.size() - at);
                b.insert(b.begin() + long(at), b.begin() + long(at), b.begin() + long(at + n));
                break;
            }
            case 5: b.erase(b.begin() + long(at), b.begin() + long(std::min<size_t>(b.size(), at + 1 + next() % 64))); break;
            default: b[at] = uint8_t(next()); break;
            }
        }
        return b;
    }

private:
    static constexpr uint8_t kBytes[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, '\n', '"', ':', '=', '9', ' ', '\\', '/'};
    static constexpr uint32_t kWords[] = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x800, 0x1F000000, 0xBFC00000,
                                          0x801FFFFC, 0x00200000, 0xFFFFF800};

    // A 64-bit xorshift step. It is reversible, so a state other than 0 never turns into 0.
    uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

    uint64_t state_;
};

// Runs each mutation of the seed through try_, which takes the mutated bytes.
void fuzz(const Bytes& original, int runs, const std::function<void(const Bytes&)>& try_, size_t from = 0,
          size_t to = SIZE_MAX)
{
    ASSERT_FALSE(original.empty()) << "missing seed";
    // The untouched seed goes first, so the lambda's checks must hold for valid input as well.
    try_(original);
    for (int i = 0; i < runs; i++) {
        // A fresh Mutator for each run lets one run be repeated without those before it.
        Mutator m(uint64_t(i) + 1);
        try_(m.mutate(original, from, to));
    }
}

// The CD image library, loaded as the host loads it.
struct CdrLibrary {
    void* handle = nullptr;
    // These pointers stay unset when the library does not load, so tests assert handle before they
    // call exercise.
    CDRinitFn init;
    CDRsetImagePathFn setImagePath;
    CDRopenFn open;
    CDRcloseFn close;
    CDRgetTNFn getTN;
    CDRgetTDFn getTD;
    CDRreadTrackFn readTrack;
    CDRgetBufferFn getBuffer;

    CdrLibrary()
    {
        // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load
        // instead of a later call.
        handle = dlopen(KIVO_PLUGIN_DIR "/libkivo_cdr.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        init = symbol<CDRinitFn>("CDRinit");
        setImagePath = symbol<CDRsetImagePathFn>("CDRsetImagePath");
        open = symbol<CDRopenFn>("CDRopen");
        close = symbol<CDRcloseFn>("CDRclose");
        getTN = symbol<CDRgetTNFn>("CDRgetTN");
        getTD = symbol<CDRgetTDFn>("CDRgetTD");
        readTrack = symbol<CDRreadTrackFn>("CDRreadTrack");
        getBuffer = symbol<CDRgetBufferFn>("CDRgetBuffer");
        init();
    }
    ~CdrLibrary()
    {
        if (handle) dlclose(handle);
    }
    template <typename F>
    F symbol(const char* name)
    {
        // Nothing compares F with the library's function, so the type given must be its real one.
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    // Opens the image and reads what a boot reads: the table of contents,
    // the volume descriptor and the first sectors of every track. Whether
    // the image opened.
    bool exercise(const std::string& path)
    {
        // Ends whatever an earlier round may have left open before the path changes.
        close();
        setImagePath(path.c_str());
        if (open() != 0) return false;
        uint8_t tn[2] = {};
        if (getTN(tn) == 0) {
            // The last track number comes from the damaged image and could be as high as 255; the
            // loop stops at 99 whatever it says.
            for (int t = 0; t <= tn[1] && t < 100; t++) {
                uint8_t td[4] = {};
                if (getTD(uint8_t(t), td) != 0) continue;
                uint8_t at[3] = {td[0], td[1], td[2]};
                if (readTrack(at) == 0) {
                    EXPECT_NE(getBuffer(), nullptr);
                }
            }
        }
        // Frames are in BCD. Time 00:02:00 is sector 0, so frame 0x16 is sector 16, where the
        // volume descriptors of an ISO image start.
        for (uint8_t frame : {0x16, 0x17, 0x18, 0x74}) {
            uint8_t at[3] = {0x00, 0x02, frame};
            if (readTrack(at) == 0 && getBuffer()) {
                // Touches byte 2339, so the sanitizers notice a buffer of fewer than 2340 bytes.
                // Being volatile, the read is not optimised away.
                volatile uint8_t sink = getBuffer()[2339];
                (void)sink;
            }
        }
        close();
        return true;
    }
};

class InputFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = testTempDir("input_fuzz");
        ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
        // Tests pass bare names such as "fuzz.mcr", which must resolve inside the test's folder.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // gtest allows one capture per stream at a time, so both must end before the next test's
        // SetUp starts new ones.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(chdir(oldCwd_), 0);
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    std::string dir_;
    char oldCwd_[4096] = {};
};

TEST_F(InputFuzz, Executables)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    Bytes text(0x1000);
    for (size_t i = 0; i < text.size(); i += 4) text[i + 3] = 0x24;   // addiu: harmless code to run
    Bytes exe(0x800 + text.size());
    std::memcpy(exe.data(), "PS-X EXE", 8);
    // Start address, load address, code length and stack address. The length equals the size of
    // text. The values are copied in host byte order, which matches the format on a little-endian
    // machine.
    for (auto [at, value] : {std::pair{0x10, 0x80010000u}, std::pair{0x18, 0x80010000u}, std::pair{0x1C, 0x1000u},
                             std::pair{0x30, 0x801FFF00u}})
        std::memcpy(exe.data() + at, &value, 4);
    std::memcpy(exe.data() + 0x800, text.data(), text.size());
    const std::string file = path("fuzz.exe");
    fuzz(exe, runsPerKind(400), [&](const Bytes& b) {
        writeFile(file, b);
        // Clears what the previous executable loaded or ran, so each run depends on its own file
        // alone.
        machine.reset();
        bool runnable = false;
        bootLoadExe(file.c_str(), &runnable);
        // Only a file the loader calls runnable is executed, and for a limited number of cycles,
        // so endless loops in it still return.
        if (runnable) machine.runCycles(2000);
    }, 0, 0x40);
}

TEST_F(InputFuzz, IsoImages)
{
    std::filesystem::create_directories(path("root/DIR"));
    writeFile(path("root/SYSTEM.CNF"), Bytes{'B', 'O', 'O', 'T', '=', 'c', 'd', 'r', 'o', 'm', ':', '\\', 'A', '\n'});
    writeFile(path("root/DIR/DATA.BIN"), Bytes(5000, 0x42));
    // Needs the genisoimage program on the machine; the test fails here without it.
    ASSERT_EQ(runProgram({"genisoimage", "-quiet", "-o", path("seed.iso"), path("root")}), 0);
    const Bytes iso = readFile(path("seed.iso"));
    CdrLibrary cdr;
    ASSERT_NE(cdr.handle, nullptr) << dlerror();
    ASSERT_TRUE(cdr.exercise(path("seed.iso")));
    // The volume descriptors and directories live in the first sectors.
    fuzz(iso, runsPerKind(300), [&](const Bytes& b) {
        // Edits begin in bytes 32768 to 49151, sectors 16 to 23. The result of exercise is ignored
        // because refusing a damaged image is as good as opening it.
        writeFile(path("fuzz.iso"), b);
        cdr.exercise(path("fuzz.iso"));
    }, 16 * 2048, 24 * 2048);
}

TEST_F(InputFuzz, CueSheetsAndCloneCdDescriptions)
{
    Bytes bin(30 * 2352, 0);
    // i * 31 alone repeats every 256 bytes; adding i >> 11 shifts the pattern every 2048 bytes.
    for (size_t i = 0; i < bin.size(); i++) bin[i] = uint8_t(i * 31 + (i >> 11));
    writeFile(path("GAME.BIN"), bin);
    writeFile(path("game.img"), bin);
    CdrLibrary cdr;
    ASSERT_NE(cdr.handle, nullptr) << dlerror();
    for (const char* name : {"game.cue", "game.ccd"}) {
        SCOPED_TRACE(name);
        const std::string sheet = path(name);
        writeFile(sheet, seed(name));
        ASSERT_TRUE(cdr.exercise(sheet));
        fuzz(seed(name), runsPerKind(500), [&](const Bytes& b) {
            // Only the sheet is damaged. It keeps its name and place beside the data files, which
            // stay whole.
            writeFile(sheet, b);
            cdr.exercise(sheet);
        });
    }
}

TEST_F(InputFuzz, SaveStates)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("demo"));
    machine.runCycles(2'000'000);
    ASSERT_EQ(stateSave(path("seed.gz").c_str()), 0);
    // Mutations are made on the unpacked bytes and packed again afterwards. Damage to the packed
    // file would mostly be stopped by gzip's own checksum and never reach the state loader.
    const Bytes state = gzipContents(path("seed.gz"));
    // Taken with no cycles run since the save, so it equals the RAM stored in the seed.
    const Bytes ramBefore(ram, ram + RAM_SIZE);
    // The records past the memory images: CPU, GPU, SPU and the devices.
    const size_t records = 32 + 36864 + 2097152 + 524288 + 65536;
    fuzz(state, runsPerKind(60), [&](const Bytes& b) {
        gzipWrite(path("fuzz.gz"), b);
        if (stateLoad(path("fuzz.gz").c_str()) == 0) {
            machine.runCycles(20000);
            // An accepted state has changed the machine, so the seed is loaded again. Every round
            // thus starts with RAM equal to ramBefore, which the check for refused states relies
            // on.
            ASSERT_EQ(stateLoad(path("seed.gz").c_str()), 0);
        } else {
            ASSERT_EQ(std::memcmp(ram, ramBefore.data(), RAM_SIZE), 0) << "a refused state changed the machine";
        }
    }, records, state.size());
}

TEST_F(InputFuzz, MemoryCards)
{
    Bytes card(CARD_SIZE);
    cardFormatImage(card.data());
    card[128] = 0x51;   // one save: directory frame, title frame with an icon
    // The name fills exactly 16 bytes from offset 10 of the directory frame and is copied without
    // a terminator.
    std::memcpy(card.data() + 128 + 10, "BASLUS-00000GAME", 16);
    card[8192] = 'S';
    card[8193] = 'C';
    card[8194] = 0x11;
    // The same raw card image is given under each extension, so the seed itself need not fit the
    // format its name suggests.
    for (const char* name : {"fuzz.mcr", "fuzz.gme", "fuzz.mem"}) {
        SCOPED_TRACE(name);
        fuzz(card, runsPerKind(150), [&](const Bytes& b) {
            writeFile(path(name), b);
            char file[256];
            std::snprintf(file, sizeof file, "%s", name);
            cardLoad(1, file);
            for (int block = 0; block <= CARD_BLOCKS; block++) {
                CardBlockInfo info;
                cardReadBlockInfo(1, block, &info);
                ASSERT_LE(info.iconCount, 3);
                // The title must end in a zero within its own array, however damaged the card's
                // text is.
                ASSERT_LT(std::strlen(info.title), sizeof info.title);
            }
            // Saves into the mutated file, so writing has to cope with its damage too.
            cardSavePart(file, cardImage1, 128, 128);
        }, 0, 8192 + 256);
    }
}

TEST_F(InputFuzz, Movies)
{
    fuzz(seed("movie.txt"), runsPerKind(500), [&](const Bytes& b) {
        writeFile(path("movie.txt"), b);
        movieOpen();
        // A fixed number of reads, so a movie with fewer entries is also asked for more after its
        // end.
        for (int i = 0; i < 64; i++) {
            const int value = movieReadButtons();
            ASSERT_TRUE(value >= -1 && value <= 0xFFFF) << value;
        }
        movieClose();
    });
}

TEST_F(InputFuzz, SettingsFiles)
{
    fuzz(seed("gpu.cfg"), runsPerKind(500), [&](const Bytes& b) {
        std::vector<kivo::gpu::SettingsProblem> problems;
        // The view covers exactly the mutated bytes with no terminator after them, so a parser
        // that runs past the length is caught by the sanitizers.
        const kivo::gpu::Settings s = kivo::gpu::parseSettings(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), &problems);
        ASSERT_TRUE(s.scale >= 0 && s.scale <= 8);
        ASSERT_TRUE(s.frameLimit >= 0 && s.frameLimit <= 6);
    });
    fuzz(seed("spu.cfg"), runsPerKind(500), [&](const Bytes& b) {
        std::vector<SettingsProblem> problems;
        const spu::OutputSettings s =
            spu::parseOutputSettings(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), &problems);
        // Whatever the text says, the parsed settings must come out within their ranges.
        ASSERT_TRUE(s.volume >= 0 && s.volume <= 100);
        ASSERT_TRUE(s.latency >= 20 && s.latency <= 500);
        ASSERT_TRUE(s.reverb == 0 || s.reverb == 1);
    });
    fuzz(seed("pad.cfg"), runsPerKind(500), [&](const Bytes& b) {
        // Starts from the defaults each time, so no value carries over from an earlier mutation.
        kivo_pad::PadSettings settings = kivo_pad::defaultSettings();
        std::vector<std::string> problems;
        kivo_pad::parseSettings(std::string(b.begin(), b.end()), settings, problems);
    });
    CdrLibrary cdr;
    ASSERT_NE(cdr.handle, nullptr) << dlerror();
    writeFile(path("game.cue"), seed("game.cue"));
    writeFile(path("GAME.BIN"), Bytes(30 * 2352, 0));
    // The sheet, its data and cdr.cfg must all be in place before the first exercise, which has to
    // open an image.
    writeFile(path("cdr.cfg"), seed("cdr.cfg"));
    ASSERT_TRUE(cdr.exercise(""));
    fuzz(seed("cdr.cfg"), runsPerKind(300), [&](const Bytes& b) {
        writeFile(path("cdr.cfg"), b);
        cdr.exercise("");
    });
}

}  // namespace
