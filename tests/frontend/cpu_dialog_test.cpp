// The "Cpu Config" dialog: its boxes from the settings, OK writing and
// saving every field, the backend switched only when its box changed, the
// console following "Enable Console Output", and Cancel changing nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "core/interpreter.h"
#include "frontend/console.h"
#include "frontend/cpu_dialog.h"
#include "frontend/settings.h"
#include "frontend_fixture.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

// Drives CpuDialog as a user would, setting boxes and then giving OK or CANCEL, and checks what
// reached emuConfig, the settings file, the console and the CPU backend. Each test runs with
// kRecorded as the current backend, whose functions only count into calls, so a switch can be seen
// without running guest code. The fixture clears the counts and installs that backend before a
// test and puts the former one back afterwards. A dialog takes its boxes from emuConfig when it is
// constructed, so a test sets the configuration first.
struct Calls {
    int init = 0, reset = 0, shutdown = 0;
};
Calls calls;

// Lambdas without captures convert to the plain function pointers of CpuBackend, so their counts
// must live in a global. The comma expression counts the init and then returns 0 for success; the
// three empty entries do nothing.
constexpr CpuBackend kRecorded = {
    [] { return ++calls.init, 0; }, [] { ++calls.reset; }, [] {}, [] {}, [](uint32_t, uint32_t) {},
    [] { ++calls.shutdown; },
};

class CpuOptions : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        // The counts outlive a test, so they start again from zero here.
        calls = {};
        saved_ = currentBackend;
        currentBackend = &kRecorded;
    }
    void TearDown() override
    {
        // Needed even when a test passes: the switching test leaves interpreterBackend current.
        currentBackend = saved_;
        FrontendTest::TearDown();
    }
    const CpuBackend* saved_ = nullptr;
};

TEST_F(CpuOptions, OpeningShowsEverySetting)
{
    emuConfig.Xa = 1;
    emuConfig.VSyncWA = 1;
    emuConfig.PsxType = 1;
    CpuDialog d;
    EXPECT_TRUE(d.checked(1007));
    EXPECT_TRUE(d.checked(1023));
    // A box whose setting was left at 0 must stay clear, which a dialog that ticked everything
    // would fail.
    EXPECT_FALSE(d.checked(1008));
    EXPECT_EQ(d.systemType(), 1);
    EXPECT_STREQ(CpuDialog::kSystemTypes[0], "NTSC");
    EXPECT_STREQ(CpuDialog::kSystemTypes[1], "PAL");
}

// Each box reaches its own field, saved under its name, and nothing else.
TEST_F(CpuOptions, EachBoxWritesItsField)
{
    struct Case {
        int id;
        const char* text;
        // A pointer to member lets one loop check a different field for each case.
        int32_t EmuConfig::*field;
        const char* stored;
    };
    const Case cases[] = {
        {1007, "Disable Xa Decoding", &EmuConfig::Xa, "Xa = 1\n"},
        {1008, "Sio Irq Always Enabled", &EmuConfig::Sio, "Sio = 1\n"},
        {1009, "Black && White Movies", &EmuConfig::Mdec, "Mdec = 1\n"},
        {1012, "Disable Misc Quick Keys (F5-F8)", &EmuConfig::QKeys, "QKeys = 1\n"},
        {1013, "Disable Cd audio", &EmuConfig::Cdda, "Cdda = 1\n"},
        {1010, "Autodetect", &EmuConfig::PsxAuto, "PsxAuto = 1\n"},
        {1014, "Enable Console Output", &EmuConfig::PsxOut, "PsxOut = 1\n"},
        {1016, "Spu Irq Always Enabled", &EmuConfig::SpuIrq, "SpuIrq = 1\n"},
        {1022, "Parasite Eve 2, Vandal Hearts 1/2 Fix", &EmuConfig::RCntFix, "RCntFix = 1\n"},
        {1023, "InuYasha Sengoku Battle Fix", &EmuConfig::VSyncWA, "VSyncWA = 1\n"},
    };
    for (const Case& c : cases) {
        bool listed = false;
        // Finds the box by id in the dialog's own table and compares its label, so swapped ids or
        // texts are caught.
        for (const CpuDialog::Check& check : CpuDialog::kChecks)
            if (check.id == c.id) listed = std::string(check.text) == c.text;
        EXPECT_TRUE(listed) << c.text;
        // Every field starts at zero in each round, so that the sum below can count only what this
        // dialog set.
        std::memset(&emuConfig, 0, sizeof emuConfig);
        CpuDialog d;
        d.setChecked(c.id, true);
        d.command(CpuDialog::OK);
        EXPECT_TRUE(d.closed());
        EXPECT_EQ(emuConfig.*c.field, 1) << c.text;
        int on = 0;
        // Adds up the fields of all boxes: exactly 1 means the ticked box set its own field and no
        // other.
        for (const CpuDialog::Check& other : CpuDialog::kChecks) on += emuConfig.*other.field;
        EXPECT_EQ(on, 1) << c.text;
        EXPECT_NE(readFile(settingsPath()).find(c.stored), std::string::npos) << c.text;
        // The PsxOut case opens the console; closing it keeps it from staying open into the next
        // round.
        consoleClose();
    }
}

TEST_F(CpuOptions, OkSavesTheSystemType)
{
    CpuDialog d;
    d.selectSystemType(1);
    d.command(CpuDialog::OK);
    EXPECT_EQ(emuConfig.PsxType, 1);
    EXPECT_NE(readFile(settingsPath()).find("PsxType = 1\n"), std::string::npos);
}

TEST_F(CpuOptions, CancelChangesNothing)
{
    CpuDialog d;
    d.setChecked(1007, true);
    // 1015 is the box that switches the backend, so CANCEL has a switch to discard as well as
    // plain settings.
    d.setChecked(1015, true);
    d.selectSystemType(1);
    d.command(CpuDialog::CANCEL);
    EXPECT_TRUE(d.closed());
    EXPECT_EQ(emuConfig.Xa, 0);
    EXPECT_EQ(emuConfig.PsxType, 0);
    EXPECT_EQ(calls.shutdown, 0);
    // The settings file does not exist before a save, so its absence proves that nothing was
    // written.
    EXPECT_FALSE(fileExists(settingsPath().c_str()));
}

TEST_F(CpuOptions, OkWithoutChangingTheCpuBoxLeavesTheBackendAlone)
{
    // The setting says 1 while the current backend is kRecorded. The mismatch shows that OK looks
    // for a change of the box and does not compare the backend with the setting.
    emuConfig.Cpu = 1;
    CpuDialog d;
    d.setChecked(1007, true);
    d.command(CpuDialog::OK);
    // Counts cannot be negative, so a sum of 0 means that none of the three was called.
    EXPECT_EQ(calls.shutdown + calls.init + calls.reset, 0);
    EXPECT_EQ(currentBackend, &kRecorded);
}

// The running backend is shut down, the one the setting names is made
// current, started and reset, and the setting is saved.
TEST_F(CpuOptions, ChangingTheCpuBoxSwitchesTheBackend)
{
    emuConfig.Cpu = 0;
    CpuDialog d;
    d.setChecked(1015, true);
    d.command(CpuDialog::OK);
    // Only the shutdown reaches kRecorded. Init and reset go to the interpreter, so calls.init and
    // calls.reset would stay 0 and are not checked.
    EXPECT_EQ(calls.shutdown, 1);
    EXPECT_EQ(currentBackend, &interpreterBackend);
    EXPECT_FALSE(d.fatal());
    EXPECT_EQ(emuConfig.Cpu, 1);
    EXPECT_NE(readFile(settingsPath()).find("Cpu = 1\n"), std::string::npos);
}

TEST_F(CpuOptions, ConsoleOutputOpensAndClosesTheConsoleAtOnce)
{
    CpuDialog on;
    on.setChecked(1014, true);
    on.command(CpuDialog::OK);
    EXPECT_TRUE(consoleIsOpen());
    consolePrintf("guest says %d\n", 42);
    EXPECT_NE(consoleText().find("guest says 42\n"), std::string::npos);

    // OK closed the first dialog, and a closed one ignores commands, so a second is needed. It
    // starts with the box ticked, as PsxOut is now 1.
    CpuDialog off;
    off.setChecked(1014, false);
    off.command(CpuDialog::OK);
    EXPECT_FALSE(consoleIsOpen());
    // The text stays readable after the console is closed, so an unchanged copy shows that the
    // later line was dropped.
    const std::string before = consoleText();
    consolePrintf("lost\n");
    EXPECT_EQ(consoleText(), before);
}

TEST_F(CpuOptions, CommandsAfterClosingAreIgnored)
{
    CpuDialog d;
    d.command(CpuDialog::CANCEL);
    d.setChecked(1007, true);
    // Without the closed state this OK would write Xa = 1.
    d.command(CpuDialog::OK);
    EXPECT_EQ(emuConfig.Xa, 0);
}

}  // namespace
