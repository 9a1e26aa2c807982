// Executable files from the host: what each kind of file gives, in the
// message shown, the result, the names states are filed under and the
// registers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "machine.h"
#include "platform/messages.h"
#include "system/boot.h"
#include "test_disc.h"

namespace {

constexpr uint32_t kText = 0x80010000;
// Eight bytes into the text, so a pc set to the load address instead of the entry would show.
constexpr uint32_t kEntry = 0x80010008;
constexpr uint32_t kGp = 0x8001F000;
constexpr uint32_t kMarkerPc = 0x13572468;

// The message sink captures nothing, so it reaches the list through this function.
std::vector<std::string>& shown()
{
    static std::vector<std::string> s;
    return s;
}

Bytes body()
{
    Bytes b(0x1000);
    // The first byte is 5, and the pattern differs from the zeros the text area is cleared to
    // before a load.
    for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 13 + 5);
    return b;
}

// Pads start with blanks up to size, or cuts it there: "CPE" with size 3 gives a file of just
// three bytes.
Bytes withStart(const std::string& start, size_t size = 2048)
{
    Bytes b(size, 0x20);
    std::memcpy(b.data(), start.data(), start.size() < size ? start.size() : size);
    return b;
}

class BootExeTest : public ::testing::Test {
protected:
    // Clears the names, the messages and the text area, so that nothing left by an earlier test
    // can pass for a result of this one.
    void SetUp() override
    {
        dir_ = testTempDir("boot_exe");
        std::memset(CdromId, 0, sizeof CdromId);
        std::memset(CdromLabel, 0, sizeof CdromLabel);
        shown().clear();
        messagesSetBoxSink([](const char* text) { shown().emplace_back(text); });
        std::memset(memPointer(kText), 0, 0x1000);
        cpuState.pc = kMarkerPc;
        cpuState.gpr[SP] = 0;
    }
    // The sink is set through a free function and would otherwise stay in place after the fixture
    // is gone.
    void TearDown() override { messagesSetBoxSink(nullptr); }

    std::string file(const char* name, const Bytes& data)
    {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(writeFile(path, data));
        return path;
    }

    void expectFiledAsExecutable()
    {
        EXPECT_STREQ(CdromId, "SLUS99999");
        EXPECT_STREQ(CdromLabel, "SLUS_999.99");
    }

    TestMachine machine_;
    std::string dir_;
};

struct Refused {
    const char* name;
    Bytes data;
    const char* message;
};

// Files of other kinds are reported and not loaded; the result is still 1.
TEST_F(BootExeTest, OtherKindsOfFileAreReportedAndNotLoaded)
{
    const Bytes coff = {0x62, 0x01, 0x03, 0x00};
    // Three bytes are enough for CPE and two are not; "almost" misses the executable mark by its
    // last letter. An empty file counts as a wrong kind, not as a failed open.
    const Refused cases[] = {
        {"cpe", withStart("CPE\x01"), "Kivo found that you wanna use a CPE file. CPE files not supported"},
        {"short_cpe", withStart("CPE", 3), "Kivo found that you wanna use a CPE file. CPE files not supported"},
        {"coff", coff, "Kivo found that you wanna use a COFF file. COFF files not supported"},
        {"elf", withStart("\x7F" "ELF"), "This file is not a psx file"},
        {"almost", withStart("PS-X EXF"), "This file is not a psx file"},
        {"cp", withStart("CP", 2), "This file is not a psx file"},
        {"empty", {}, "This file is not a psx file"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        shown().clear();
        EXPECT_EQ(bootLoadExe(file(c.name, c.data).c_str()), 1);
        EXPECT_EQ(shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(cpuState.pc, kMarkerPc) << "nothing is started";
        expectFiledAsExecutable();
    }
}

TEST_F(BootExeTest, AMissingFileIsReported)
{
    const std::string path = dir_ + "/absent.exe";
    // A file that cannot be opened gives 0, where a refused kind gives 1; the names are set in
    // both cases.
    EXPECT_EQ(bootLoadExe(path.c_str()), 0);
    EXPECT_EQ(shown(), std::vector<std::string>{"Error opening file: " + path});
    expectFiledAsExecutable();
}

struct Stack {
    uint32_t stack;
    uint32_t sp;
};

TEST_F(BootExeTest, AnExecutableIsLoadedAndItsRegistersSet)
{
    const Bytes text = body();
    // A stack address of 0 in the header gives the default 0x801FFF00; 0x801E0000 is taken as it
    // stands.
    for (const Stack& c : {Stack{0, 0x801FFF00}, Stack{0x801E0000, 0x801E0000}}) {
        SCOPED_TRACE(c.stack);
        // Without this the second round could pass on the text the first one loaded.
        std::memset(memPointer(kText), 0, text.size());
        const Bytes exe = makeExe(kEntry, kGp, kText, text, c.stack);
        EXPECT_EQ(bootLoadExe(file("game.exe", exe).c_str()), 1);
        EXPECT_TRUE(shown().empty());
        EXPECT_EQ(cpuState.pc, kEntry);
        EXPECT_EQ(cpuState.gpr[GP], kGp);
        EXPECT_EQ(cpuState.gpr[SP], c.sp);
        EXPECT_EQ(std::memcmp(memPointer(kText), text.data(), text.size()), 0);
        expectFiledAsExecutable();
    }
}

}  // namespace
