// CD identification and boot over discs built by the test.
#include <gtest/gtest.h>

#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "machine.h"
#include "system/boot.h"
#include "test_disc.h"

namespace {

constexpr uint32_t kText = 0x80010000;
// Lies 0x40 past the load address, so the two cannot be mistaken for each other in pc.
constexpr uint32_t kEntry = 0x80010040;

// A body whose every byte tells where it lies.
Bytes patternBody(size_t size, uint8_t seed)
{
    // The last term shifts the pattern by one per 2048-byte sector: byte 0 is seed and byte 2048
    // is seed + 1, because 2048 * 7 is a multiple of 256. Sectors loaded twice or in the wrong
    // order therefore fail the comparison.
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = uint8_t(seed + i * 7 + (i >> 11));
    return b;
}

// The body of 0x1800 bytes is three whole sectors, so a load has to go on past the first one. A
// different seed gives a different body.
Bytes exeWithStack(uint32_t stack, uint8_t seed = 1)
{
    return makeExe(kEntry, 0x8001F000, kText, patternBody(0x1800, seed), stack);
}

// Each test builds an image in dir_, serves it through cd_ and calls the boot functions directly,
// without running the guest. insert must succeed before patch, which changes the image insert left
// in iso_.
class BootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The identifier is not cleared by identification itself, so the tests that read its
        // untouched front places rely on these zeros.
        std::memset(CdromId, 0, sizeof CdromId);
        std::memset(CdromLabel, 0, sizeof CdromLabel);
        dir_ = testTempDir("boot");
    }

    // Builds a disc, binds it and resets the machine.
    bool insert(const std::string& label, const std::vector<DiscFile>& files)
    {
        iso_ = buildIso(dir_, label, files);
        // An empty path means the image was not built; nothing is mounted then and the caller's
        // ASSERT stops the test.
        return !iso_.empty() && mount();
    }

    bool mount()
    {
        // Destroys the old reader before the new one is built. Assignment alone would construct
        // the new one first and run the old destructor after it.
        cd_.reset();
        cd_ = std::make_unique<TestCdrom>(iso_);
        // The reset follows the binding, so registers a test wants to preset must be set after
        // insert or patch.
        machine_.reset();
        return cd_->ok();
    }

    // Changes bytes of the image, then serves the changed image.
    template <typename Fn>
    bool patch(Fn change)
    {
        // The image is read back and written to the same path, so a second patch would add to the
        // first. A failed write leaves the disc unmounted and returns false.
        Bytes iso = readFile(iso_);
        change(iso);
        return writeFile(iso_, iso) && mount();
    }

    std::string ramText(uint32_t address, size_t n) const
    {
        return std::string(reinterpret_cast<const char*>(memPointer(address)), n);
    }

    void expectTextLoaded(const Bytes& exe)
    {
        // The text starts one sector into the file, after the header. The comparison is made at
        // kText, so it suits executables built for that address only.
        EXPECT_EQ(std::memcmp(memPointer(kText), exe.data() + kIsoSector, exe.size() - kIsoSector), 0);
    }

    static MachineConfig config()
    {
        MachineConfig c;
        // The tests that look for the identification lines read them from this console text.
        c.console = true;
        return c;
    }

    // Declared before cd_, so the machine is built first and destroyed after the reader.
    TestMachine machine_{config()};
    std::string dir_;
    std::string iso_;
    std::unique_ptr<TestCdrom> cd_;
};

TEST_F(BootTest, BootsThePathOfSystemCnfInAnyLetterCase)
{
    const Bytes exe = exeWithStack(0x801FFFF0);
    // The path in SYSTEM.CNF is in mixed case while the disc holds GAME/MAIN.EXE; the lookup has
    // to match them all the same.
    ASSERT_TRUE(insert("KIVOTEST", {{"SYSTEM.CNF", bytesOf("BOOT = cdrom:\\Game\\Main.Exe;1\r\nTCB = 4\r\n")},
                                    {"GAME/MAIN.EXE", exe}}));
    ASSERT_EQ(bootIdentifyDisc(), 0);
    // The label takes 11 characters, here eight letters and three of the blanks that pad the
    // volume label.
    EXPECT_STREQ(CdromLabel, "KIVOTEST   ");
    // Letters and digits of "Game\Main.Exe" from the end, version dropped.
    EXPECT_STREQ(CdromId, "meMainExe");
    ASSERT_EQ(bootStartDisc(), 0);
    EXPECT_EQ(cpuState.pc, kEntry);
    EXPECT_EQ(cpuState.gpr[GP], 0x8001F000u);
    EXPECT_EQ(cpuState.gpr[SP], 0x801FFFF0u);
    expectTextLoaded(exe);
    EXPECT_NE(machine_.consoleText().find("*KIVO*: CdromLabel: KIVOTEST   \n*KIVO*: CdromId: meMainExe\n"),
              std::string::npos)
        << machine_.consoleText();
}

// One SYSTEM.CNF text, the file it must lead to, the identifier expected from that name and the
// PsxType expected with detection on.
struct BootLine {
    const char* config;
    const char* file;
    const char* id;
    int pal;
};

class BootLineTest : public BootTest, public ::testing::WithParamInterface<BootLine> {};

// The first pattern without blanks, the second without the backslash, and
// the region from the name.
TEST_P(BootLineTest, FindsTheBootFileAndIdentifiesTheDisc)
{
    const BootLine& c = GetParam();
    const Bytes exe = exeWithStack(0);
    ASSERT_TRUE(insert("DISC", {{"SYSTEM.CNF", bytesOf(c.config)}, {c.file, exe}}));
    emuConfig.PsxAuto = 1;
    // Starts from the opposite type, so the check passes only when identification changes it: a
    // case expecting 1 begins with 0.
    emuConfig.PsxType = 1 - c.pal;
    ASSERT_EQ(bootIdentifyDisc(), 0);
    EXPECT_STREQ(CdromId, c.id);
    EXPECT_EQ(emuConfig.PsxType, c.pal);
    ASSERT_EQ(bootStartDisc(), 0);
    EXPECT_EQ(cpuState.gpr[SP], 0x801FFF00u) << "a stack address of 0 starts with the default stack";
    expectTextLoaded(exe);
}

// The names with SLUS give type 0, those with SLES and SCES give 1. The last line has tabs for
// blanks and ends without a line break, so the name must also end at the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Lines, BootLineTest,
    ::testing::Values(BootLine{"BOOT=cdrom:\\SLUS_005.94;1\n", "SLUS_005.94", "SLUS00594", 0},
                      BootLine{"BOOT = cdrom:SLES_012.34;1\r\n", "SLES_012.34", "SLES01234", 1},
                      BootLine{"BOOT\t=\tcdrom:\\SCES_123.45;1", "SCES_123.45", "SCES12345", 1}));

TEST_F(BootTest, PsxTypeStaysWithoutAutomaticDetection)
{
    ASSERT_TRUE(insert("DISC", {{"SYSTEM.CNF", bytesOf("BOOT = cdrom:\\SLES_012.34;1\n")},
                                {"SLES_012.34", exeWithStack(0)}}));
    // With detection on, this SLES name would give type 1, as the boot line cases show.
    emuConfig.PsxAuto = 0;
    emuConfig.PsxType = 0;
    ASSERT_EQ(bootIdentifyDisc(), 0);
    EXPECT_EQ(emuConfig.PsxType, 0);
}

TEST_F(BootTest, ADiscWithoutSystemCnfBootsPsxExe)
{
    const Bytes exe = exeWithStack(0x801FFFF0, 9);
    ASSERT_TRUE(insert("PLAIN", {{"PSX.EXE", exe}}));
    ASSERT_EQ(bootIdentifyDisc(), 0);
    // Named after PSX.EXE: six characters fill positions 3-8 only.
    EXPECT_EQ(std::string(CdromId + 3), "PSXEXE");
    // The zero from SetUp stays in front, so the identifier read from its start is an empty
    // string.
    EXPECT_EQ(CdromId[0], 0);
    ASSERT_EQ(bootStartDisc(), 0);
    EXPECT_EQ(cpuState.pc, kEntry);
    expectTextLoaded(exe);
}

TEST_F(BootTest, ALabelWithLeadingBlanksBecomesTheIdentifier)
{
    // The label begins with two blanks; the identifier made from the boot file's name takes its
    // place.
    ASSERT_TRUE(insert("  LEAD", {{"SYSTEM.CNF", bytesOf("BOOT = cdrom:\\SLUS_005.94;1\n")},
                                  {"SLUS_005.94", exeWithStack(0)}}));
    ASSERT_EQ(bootIdentifyDisc(), 0);
    EXPECT_STREQ(CdromLabel, "SLUS00594");
}

TEST_F(BootTest, MissingBootFile)
{
    ASSERT_TRUE(insert("MISSING", {{"SYSTEM.CNF", bytesOf("BOOT = cdrom:\\NOPE.EXE;1\n")},
                                   {"OTHER.EXE", exeWithStack(0)}}));
    // A marker of nine characters, the identifier's full length, which shows any place that gets
    // written.
    std::strcpy(CdromId, "KEEPME123");
    // SYSTEM.CNF found, no lookup succeeds: identification stops there.
    ASSERT_EQ(bootIdentifyDisc(), 0);
    EXPECT_STREQ(CdromId, "KEEPME123");
    EXPECT_EQ(machine_.consoleText().find("CdromId"), std::string::npos);
    // Identification reports success without a boot file, so only the start tells that the disc
    // cannot boot.
    EXPECT_EQ(bootStartDisc(), -1);
}

TEST_F(BootTest, WithABiosImageTheBiosBootsTheDisc)
{
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exeWithStack(0)}}));
    // With Hle at 0 the start acts as a plain return: pc takes the address in RA, and the PSX.EXE
    // on the disc is left alone. pc is 0 beforehand so that the change shows.
    emuConfig.Hle = 0;
    cpuState.gpr[RA] = 0x80030000;
    cpuState.pc = 0;
    EXPECT_EQ(bootStartDisc(), 0);
    EXPECT_EQ(cpuState.pc, 0x80030000u);
    EXPECT_EQ(memLoad32(memPointer(kText)), 0u) << "nothing is loaded";
}

TEST_F(BootTest, LoadsExecutablesByCdromPath)
{
    // Loads at 0x80100000, away from PSX.EXE's address, and its 0x900 bytes end 256 bytes into a
    // second sector.
    const Bytes exe = makeExe(0x80100000, 7, 0x80100000, patternBody(0x900, 3), 0x801E0000);
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exeWithStack(0)}, {"SUB/CHILD.EXE", exe}}));
    // The caller's buffer receives the first 76 bytes of the file, as the comparison below checks.
    uint8_t header[76] = {};
    ASSERT_EQ(bootLoadDiscFile("cdrom:\\SUB\\child.exe;1", header), 0);
    EXPECT_EQ(std::memcmp(header, exe.data(), sizeof header), 0);
    EXPECT_EQ(std::memcmp(memPointer(0x80100000), exe.data() + kIsoSector, exe.size() - kIsoSector), 0);

    // These lack the "cdrom:" prefix, lack the backslash after it, name a file that is not there,
    // and name no file.
    for (const char* path : {"SUB\\CHILD.EXE;1", "cdrom:SUB\\CHILD.EXE;1", "cdrom:\\SUB\\GONE.EXE;1", "cdrom:\\"})
        EXPECT_EQ(bootLoadDiscFile(path, header), -1) << path;
}

// A text running past the end of RAM: the part beyond maps to no memory
// and is skipped, nothing else is touched.
TEST_F(BootTest, TextBeyondGuestMemoryIsSkipped)
{
    // The text would end at 0x80200800, but RAM ends at 0x80200000: of the 0x1000 bytes the first
    // 0x800 fit and are compared.
    const Bytes exe = makeExe(0x80010000, 0, 0x801FF800, patternBody(0x1000, 5), 0);
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exe}}));
    ASSERT_EQ(bootStartDisc(), 0);
    EXPECT_EQ(std::memcmp(memPointer(0x801FF800), exe.data() + kIsoSector, 0x800), 0);
}

TEST_F(BootTest, UnreadableDiscsFail)
{
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exeWithStack(0)}}));
    // Keeps sectors 0 to 15, so the volume descriptor in sector 16 is the first thing that cannot
    // be read.
    ASSERT_TRUE(patch([](Bytes& iso) { iso.resize(16 * kIsoSector); }));
    EXPECT_EQ(bootIdentifyDisc(), -1);
    EXPECT_EQ(bootStartDisc(), -1);
}

// Damaged discs: every lookup stays inside the directory buffer and fails.
TEST_F(BootTest, CorruptVolumeDescriptor)
{
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exeWithStack(0)}}));
    ASSERT_TRUE(patch([](Bytes& iso) {
        // In ISO 9660 the root directory's record starts at byte 156 of the descriptor and its
        // sector number two bytes later, so the root now claims to lie at sector 0xFFFFFFFF.
        for (size_t i = 0; i < 4; i++) iso[16 * kIsoSector + 158 + i] = 0xFF;
    }));
    EXPECT_EQ(bootIdentifyDisc(), -1);
    EXPECT_EQ(bootStartDisc(), -1);
}

TEST_F(BootTest, NameLongerThanItsRecord)
{
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exeWithStack(0)}}));
    ASSERT_TRUE(patch([](Bytes& iso) {
        const size_t record = findRecord(iso, rootSector(iso), "PSX.EXE;1");
        // A failed ASSERT leaves only this lambda: patch still writes the image back and the test
        // goes on, though it is marked as failed.
        ASSERT_NE(record, 0u);
        // Byte 32 of a record is the length of the name, which starts at byte 33. A length of 250
        // would end at 283, beyond what a one-byte record length can cover.
        iso[record + 32] = 250;
    }));
    EXPECT_EQ(bootStartDisc(), -1);
}

TEST_F(BootTest, RecordRunningPastTheBuffer)
{
    ASSERT_TRUE(insert("DISC", {{"PSX.EXE", exeWithStack(0)}}));
    ASSERT_TRUE(patch([](Bytes& iso) {
        // The directory's two sectors become records of 255 bytes, up to one
        // at 4080 that claims 64 bytes.
        const size_t base = size_t(rootSector(iso)) * kIsoSector;
        std::fill(iso.begin() + base, iso.begin() + base + 2 * kIsoSector, 0);
        // Sixteen records, from 0 to 3825, each with the one-letter name "Z": none matches, so the
        // search walks on to 4080.
        for (size_t at = 0; at < 4080; at += 255) {
            iso[base + at] = 255;
            iso[base + at + 32] = 1;
            iso[base + at + 33] = 'Z';
        }
        // 4080 + 64 is 4144, past the 4096 bytes of the two sectors; even the name length at byte
        // 32 would lie outside.
        iso[base + 4080] = 64;
    }));
    EXPECT_EQ(bootStartDisc(), -1);
}

// A SYSTEM.CNF filling its sector without a terminator or white space.
TEST_F(BootTest, SystemCnfWithoutTerminator)
{
    std::string config = "BOOT = cdrom:\\";
    // The name runs on to byte 2048 with nothing to end it, so no file is found and the identifier
    // must stay as it was.
    config.resize(kIsoSector, 'A');
    ASSERT_TRUE(insert("DISC", {{"SYSTEM.CNF", bytesOf(config)}, {"PSX.EXE", exeWithStack(0)}}));
    std::strcpy(CdromId, "UNCHANGED");
    EXPECT_EQ(bootIdentifyDisc(), 0);
    EXPECT_STREQ(CdromId, "UNCHANGED");
    EXPECT_EQ(bootStartDisc(), -1);
}

TEST_F(BootTest, SystemCnfFillingItsSectorStillBoots)
{
    std::string config = "BOOT = cdrom:\\MAIN.EXE;1 ";
    // The blank after the version ends the name, so a full sector without a terminator is still
    // usable.
    config.resize(kIsoSector, ' ');
    const Bytes exe = exeWithStack(0);
    ASSERT_TRUE(insert("DISC", {{"SYSTEM.CNF", bytesOf(config)}, {"MAIN.EXE", exe}}));
    EXPECT_EQ(bootIdentifyDisc(), 0);
    // Seven characters fill places 2 to 8 of the nine; the two in front keep the zeros from SetUp.
    EXPECT_EQ(std::string(CdromId + 2), "MAINEXE");
    ASSERT_EQ(bootStartDisc(), 0);
    expectTextLoaded(exe);
}

// The id is what the marker "KEEPME123" must have become after identification.
struct ShortName {
    const char* config;
    const char* file;
    const char* id;
};

// The identifier is not cleared first: a short name fills its last places
// only, and a name of one character changes nothing.
TEST_F(BootTest, ShortNamesKeepWhatTheIdentifierHeld)
{
    for (const ShortName& c : {ShortName{"BOOT = cdrom:\\A\n", "A", "KEEPME123"},
                               ShortName{"BOOT = cdrom:\\AB\n", "AB", "KEEPME1AB"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(insert("SHORT", {{"SYSTEM.CNF", bytesOf(c.config)}, {c.file, exeWithStack(0)}}));
        // Set anew in each round, since the first round's result would otherwise be the second
        // one's start. "AB" then replaces the "23" at the end.
        std::strcpy(CdromId, "KEEPME123");
        ASSERT_EQ(bootIdentifyDisc(), 0);
        EXPECT_STREQ(CdromId, c.id);
        // The name's length matters only to the identifier; both discs boot.
        EXPECT_EQ(bootStartDisc(), 0);
    }
}

// Neither BOOT pattern matches: the text from "cdrom:" on, unchanged, is
// the name looked up, and the identifier comes from it.
TEST_F(BootTest, TheTextFromCdromOnIsTheLastTry)
{
    const Bytes exe = exeWithStack(0);
    ASSERT_TRUE(insert("DISC", {{"SYSTEM.CNF", bytesOf("BOOTX cdrom:GA.ME")}, {"CDROMXGA.ME", exe}}));
    ASSERT_TRUE(patch([](Bytes& iso) {
        const size_t record = findRecord(iso, rootSector(iso), "CDROMXGA.ME;1");
        ASSERT_NE(record, 0u);
        // The name starts at byte 33 of the record, so this turns the X after "CDROM" into the
        // colon that the looked-up text has.
        iso[record + 33 + 5] = ':';
    }));
    ASSERT_EQ(bootIdentifyDisc(), 0);
    // The letters keep the case of SYSTEM.CNF, not of the directory, and the nine left without
    // colon and dot fill the identifier exactly.
    EXPECT_STREQ(CdromId, "cdromGAME");
    ASSERT_EQ(bootStartDisc(), 0);
    EXPECT_EQ(cpuState.pc, kEntry);
    expectTextLoaded(exe);
}

// Only the first 11 characters of the volume label are taken; what the
// label held past them stays.
TEST_F(BootTest, TheLabelTakesElevenCharacters)
{
    ASSERT_TRUE(insert("LONGLABEL1234567", {{"PSX.EXE", exeWithStack(0)}}));
    // Fifteen characters, so those at places 11 to 14, "DOLD", must still follow the new
    // "LONGLABEL12".
    std::strcpy(CdromLabel, "OLDOLDOLDOLDOLD");
    ASSERT_EQ(bootIdentifyDisc(), 0);
    EXPECT_STREQ(CdromLabel, "LONGLABEL12DOLD");
}

}  // namespace
