// Binding the libraries through dlopen: required and optional exports,
// the messages of every failure, initialisation, release, and the network
// library's part in them.
#include <memory>

#include "bus/memory.h"
#include "bus/timers.h"
#include "plugin_fixture.h"
#include "plugins/defaults.h"

namespace {

using BindingTest = PluginHostTest;

// The reference case: every slot holds a complete library and network play is off. The doubles log
// the calls they receive, so the logs show which exports loading really called and in what order.
TEST_F(BindingTest, CompleteLibrariesBindAndInitialise)
{
    ASSERT_EQ(pluginsLoad(), 0) << shown();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(cdr.calls(), "CDRinit\n");
    EXPECT_EQ(gpu.calls(), "GPUinit\n");
    EXPECT_EQ(spu.calls(), "SPUinit\n");
    // Both pad slots are served by the same library, so a single log holds both calls and the
    // argument tells the ports apart.
    EXPECT_EQ(padRead.calls(), "PADinit 1\nPADinit 2\n");
    EXPECT_EQ(emuConfig.netEnabled, 0);
    // Kivo's own exports are bound when the libraries have them.
    EXPECT_NE(gpuLib.GPUwriteScreenshot, nullptr);
    EXPECT_NE(gpuLib.GPUwriteVram, nullptr);
    EXPECT_NE(cdrLib.CDRsetImagePath, nullptr);
    EXPECT_NE(cdrLib.CDRreadCDDA, nullptr);
    EXPECT_NE(spuLib.SPUsetCDDAsource, nullptr);
    EXPECT_NE(spuLib.SPUsetWavOutput, nullptr);
    EXPECT_NE(spuLib.SPUasync, nullptr);
    // The flag does not mean failure. This sound library offers the newer interface, which is
    // enough to load; the older one is complete only in the minimal set-up below, where the flag
    // is 0.
    EXPECT_EQ(spuOldInterfaceIncomplete, 1);
    // The entries are the libraries' own.
    gpuLib.GPUsetframelimit(3);
    gpuLib.GPUmakeSnapshot();
    EXPECT_EQ(gpu.calls(), "GPUinit\nGPUsetframelimit 3\nGPUmakeSnapshot\n");
}

// Runs the host with a graphics library reduced to the required exports and a sound library of the
// older interface. The slots not named keep the fixture's usual choice.
class MinimalBindingTest : public PluginHostTest {
    DoubleLibraries libraries() const override
    {
        return {.gpu = "libkivo_double_gpu_minimal.so", .spu = "libkivo_double_spu_old.so"};
    }
};

TEST_F(MinimalBindingTest, MissingOptionalExportsGetTheirDefaults)
{
    ASSERT_EQ(pluginsLoad(), 0) << shown();
    EXPECT_EQ(gpuLib.GPUwriteScreenshot, nullptr);
    EXPECT_EQ(gpuLib.GPUwriteVram, nullptr);
    EXPECT_EQ(spuLib.SPUasync, nullptr);
    EXPECT_EQ(spuLib.SPUsetCDDAsource, nullptr);
    EXPECT_EQ(spuLib.SPUsetWavOutput, nullptr);
    EXPECT_EQ(pad1Lib.PADsetSensitive, nullptr);
    EXPECT_EQ(spuOldInterfaceIncomplete, 0);

    uint8_t picture[SCREEN_PIC_SIZE] = {7};
    // The default reports failure and leaves the buffer alone, which the 7 placed in its first
    // byte proves.
    EXPECT_EQ(gpuLib.GPUgetScreenPic(picture), -1);
    EXPECT_EQ(picture[0], 7);
    EXPECT_EQ(gpuLib.GPUshowScreenPic(nullptr), -1);
    // An assertion, because the next line calls through this pointer and would crash on null.
    ASSERT_NE(gpuLib.GPUconfigure, nullptr);
    EXPECT_EQ(gpuLib.GPUconfigure(), 0);
    EXPECT_EQ(gpuLib.GPUtest(), 0);
    EXPECT_EQ(pad1Lib.PADquery(), 3);
    EXPECT_EQ(pad1Lib.PADconfigure(), 0);
    EXPECT_EQ(pad1Lib.PADkeypressed(), 0);
    // Each pad has its own default for starting a poll, unlike PADpoll, whose default is not tied
    // to a port.
    EXPECT_EQ(pad1Lib.PADstartPoll, &pluginsDefaultPad1StartPoll);
    EXPECT_EQ(pad2Lib.PADstartPoll, &pluginsDefaultPad2StartPoll);
    EXPECT_EQ(pad1Lib.PADpoll, &pluginsDefaultPADpoll);
    EXPECT_EQ(spuLib.SPUfreeze, &pluginsDefaultSPUfreeze);
    EXPECT_EQ(spuLib.SPUwriteRegister, &pluginsDefaultSPUwriteRegister);

    // The status starts at a value other than 0, so the check below shows that the default really
    // clears it, while the type must come through unchanged.
    CdrStatus status = {CDR_TYPE_AUDIO, 0x10, {}};
    EXPECT_EQ(cdrLib.CDRgetStatus(&status), 0);
    EXPECT_EQ(status.status, 0u);
    EXPECT_EQ(status.type, CDR_TYPE_AUDIO);
    EXPECT_EQ(cdrLib.CDRgetBufferSub(), nullptr);
    EXPECT_EQ(cdrLib.CDRplay(nullptr), 0);

    gpuLib.GPUdisplayText("*KIVO*: hello");
    EXPECT_EQ(console(), "*KIVO*: hello\n");

    // Block transfers over the single-word ports.
    gpuMinimal.clear();
    uint32_t words[3] = {0x11, 0x22, 0x33};
    gpuLib.GPUwriteDataMem(words, 3);
    gpuLib.GPUreadDataMem(words, 3);
    // The block write is split into one call per word, in order. The block read that follows adds
    // nothing to this log; it shows in the words themselves, which are overwritten with the
    // double's own numbers.
    EXPECT_EQ(gpuMinimal.calls(), "GPUwriteData 00000011\nGPUwriteData 00000022\nGPUwriteData 00000033\n");
    EXPECT_EQ(words[0], 0xD0000000u);
    EXPECT_EQ(words[2], 0xD0000002u);
}

// One way to fill a slot with an unsuitable library, and the export that the error message must
// name.
struct MissingExport {
    const char* what;
    DoubleLibraries libraries;
    const char* exportName;
};

TEST_F(BindingTest, MissingRequiredExportsAreNamed)
{
    // A library of the wrong kind lacks everything its slot needs, so the message names the first
    // required export. A nearly complete library is reported by the one it lacks.
    const MissingExport cases[] = {
        {"GPU without frame limit", {.gpu = "libkivo_double_gpu_nolimit.so"}, "GPUsetframelimit"},
        {"GPU slot holding an SPU", {.gpu = "libkivo_double_spu_new.so"}, "GPUinit"},
        {"CD-ROM slot holding a GPU", {.cdr = "libkivo_double_gpu.so"}, "CDRinit"},
        {"SPU with neither interface complete", {.spu = "libkivo_double_spu_broken.so"}, "SPUwriteRegister"},
        {"SPU lacking SPUreadDMA", {.spu = "libkivo_double_spu_noreaddma.so"}, "SPUreadDMA"},
        {"PAD1 slot holding a CD-ROM", {.pad1 = "libkivo_double_cdr.so"}, "PADinit"},
        {"PAD2 slot holding a network library", {.pad2 = "libkivo_double_net.so"}, "PADinit"},
        {"NET slot holding a pad", {.net = "libkivo_double_pad.so"}, "NETinit"},
    };
    for (const MissingExport& c : cases) {
        SCOPED_TRACE(c.what);
        messages().clear();
        configureDoubles(c.libraries);
        configSetText(emuConfig.PluginsDir, pluginDir.c_str());
        EXPECT_EQ(pluginsLoad(), -1);
        // The whole text is compared, so loading must stop at the first missing export and not
        // list others.
        EXPECT_EQ(shown(), std::string("Error loading ") + c.exportName + ": Error Loading Symbol\n");
        // Releasing is allowed after a failed load, and it keeps one round's libraries from being
        // carried into the next.
        pluginsRelease();
    }
}

TEST_F(BindingTest, WhatWasBoundBeforeAFailureStays)
{
    configureDoubles({.gpu = "libkivo_double_gpu_nolimit.so"});
    configSetText(emuConfig.PluginsDir, pluginDir.c_str());
    // Binds the graphics library alone, so the state of its table after the failure can be
    // examined without the other slots.
    ASSERT_EQ(bindGpu((pluginDir + "libkivo_double_gpu_nolimit.so").c_str()), -1);
    TestDouble noLimit("libkivo_double_gpu_nolimit.so");
    gpuLib.GPUabout();
    gpuLib.GPUwriteStatus(0x08000001);
    // Both calls reach the library although binding failed: entries are filled in as they are
    // found and are not undone.
    EXPECT_EQ(noLimit.calls(), "GPUabout\nGPUwriteStatus 08000001\n");
    // Entries after the failure are harmless, not stale.
    EXPECT_EQ(gpuLib.GPUsetframelimit(1), 0);
    EXPECT_EQ(gpuLib.GPUwriteScreenshot, nullptr);
}

struct MissingLibrary {
    // A pointer to member, so one loop can spoil any of the six file names in the configuration.
    char (EmuConfig::*field)[256];
    const char* message;
    bool configureCleared;
};

TEST_F(BindingTest, LibrariesThatCannotBeLoaded)
{
    const MissingLibrary cases[] = {
        {&EmuConfig::Cdr, "Could Not load CDR plugin %s", true},
        {&EmuConfig::Gpu, "Could Not Load GPU Plugin %s", true},
        {&EmuConfig::Spu, "Could not open SPU plugin %s", true},
        {&EmuConfig::Pad1, "Could Not load PAD1 plugin %s", true},
        {&EmuConfig::Pad2, "Could Not load PAD plugin %s", true},
        {&EmuConfig::Net, "Could Not load NET plugin %s", false},
    };
    // The four names stand for a file that is not there, two that cannot serve as libraries, and
    // no name at all, which makes the path the plugin directory itself.
    for (const char* file : {"missing.so", "junk.so", "empty.so", ""}) {
        for (const MissingLibrary& c : cases) {
            SCOPED_TRACE(testing::Message() << c.message << " with \"" << file << "\"");
            messages().clear();
            // Sets every slot to a working library again, including the network one, so the slot
            // spoiled below is the only cause of the failure.
            configureDoubles({.net = "libkivo_double_net.so"});
            configSetText(emuConfig.PluginsDir, pluginDir.c_str());
            configSetText(emuConfig.*c.field, file);
            EXPECT_EQ(pluginsLoad(), -1);
            char expected[600];
            std::snprintf(expected, sizeof expected, c.message, (pluginDir + file).c_str());
            EXPECT_EQ(shown(), std::string(expected) + "\n");
            if (c.configureCleared) {
                // Just one of these alternatives can apply, the one whose field matches the row.
                // It requires the failed slot's configure entry to be null, so a caller can tell
                // there is nothing to configure.
                const bool cleared = (c.field == &EmuConfig::Gpu && !gpuLib.GPUconfigure) ||
                                     (c.field == &EmuConfig::Cdr && !cdrLib.CDRconfigure) ||
                                     (c.field == &EmuConfig::Spu && !spuLib.SPUconfigure) ||
                                     (c.field == &EmuConfig::Pad1 && !pad1Lib.PADconfigure) ||
                                     (c.field == &EmuConfig::Pad2 && !pad2Lib.PADconfigure);
                EXPECT_TRUE(cleared);
            }
            pluginsRelease();
        }
    }
}

struct InitFailure {
    // Pointers to members let a row name a double of the fixture; it is applied to the running
    // test object with this->*.
    TestDouble PluginHostTest::*library;
    // The double's setting that makes the chosen call return the given number.
    const char* knob;
    const char* message;
    TestDouble PluginHostTest::*next;   // the library initialised next
    const char* nextExport;
    int64_t nextCalls;                  // how often it was then called
};

TEST_F(BindingTest, InitialisationFailuresAreShownWithTheResult)
{
    using T = PluginHostTest;
    // The rows follow the order of initialisation: CD-ROM, graphics, sound, pad 1, pad 2, network.
    // Two rows expect one call where the others expect none. The pads share a library, so pad 1's
    // own failing call is counted, and the network library comes last, so its row counts the
    // failing call itself.
    const InitFailure cases[] = {
        {&T::cdr, "CDRinit.result", "CDRinit error : -5", &T::gpu, "GPUinit", 0},
        {&T::gpu, "GPUinit.result", "GPUinit error: -5", &T::spu, "SPUinit", 0},
        {&T::spu, "SPUinit.result", "SPUinit error: -5", &T::padRead, "PADinit", 0},
        {&T::padRead, "PADinit1.result", "PAD1init error: -5", &T::padRead, "PADinit", 1},
        {&T::padRead, "PADinit2.result", "PAD2init error: -5", &T::net, "NETinit", 0},
        {&T::net, "NETinit.result", "NETinit error: -5", &T::net, "NETinit", 1},
    };
    for (const InitFailure& c : cases) {
        SCOPED_TRACE(c.message);
        messages().clear();
        configureDoubles({.net = "libkivo_double_net.so"});
        configSetText(emuConfig.PluginsDir, pluginDir.c_str());
        // Last round's -5 must be gone as well as its calls; otherwise loading would stop at that
        // earlier library again and never reach the one under test.
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead, &net}) d->clear();
        (this->*c.library).set(c.knob, -5);
        EXPECT_EQ(pluginsLoad(), -1);
        // The number returned by the library appears in the text, and no second message may follow
        // it.
        EXPECT_EQ(shown(), std::string(c.message) + "\n");
        EXPECT_EQ((this->*c.next).count(c.nextExport), c.nextCalls);
        pluginsRelease();
    }
}

TEST_F(BindingTest, ReleaseAfterAFailedLoadDoesNothing)
{
    configSetText(emuConfig.Spu, "missing.so");
    ASSERT_EQ(pluginsLoad(), -1);
    pluginsRelease();
    // The CD-ROM and graphics libraries come before the sound library, yet neither was
    // initialised. All slots are bound before the first init call, so a failed load leaves nothing
    // to shut down.
    EXPECT_EQ(cdr.calls(), "");
    EXPECT_EQ(gpu.calls(), "");

    // Loading again binds afresh and a release then shuts everything down.
    configSetText(emuConfig.Spu, "libkivo_double_spu_new.so");
    ASSERT_EQ(pluginsLoad(), 0);
    pluginsRelease();
    EXPECT_EQ(cdr.calls(), "CDRinit\nCDRshutdown\n");
    EXPECT_EQ(gpu.calls(), "GPUinit\nGPUshutdown\n");
    EXPECT_EQ(spu.calls(), "SPUinit\nSPUshutdown\n");
    // Both pad slots are shut down, hence two equal lines in the shared log. PADshutdown takes no
    // port number that could tell them apart.
    EXPECT_EQ(padRead.calls(), "PADinit 1\nPADinit 2\nPADshutdown\nPADshutdown\n");
}

TEST_F(BindingTest, ReleaseLeavesTheTablesUnbound)
{
    gpu.set("status", 0x14802000);
    ASSERT_EQ(pluginsLoad(), 0);
    // Proves the entry reaches the library while loaded, so that the 0 read after the release
    // means something.
    EXPECT_EQ(gpuLib.GPUreadStatus(), 0x14802000u);
    pluginsRelease();
    gpu.clear();
    EXPECT_EQ(gpuLib.GPUreadStatus(), 0u);
    EXPECT_EQ(gpuLib.GPUconfigure, nullptr);
    EXPECT_EQ(gpuLib.GPUwriteScreenshot, nullptr);
    EXPECT_EQ(cdrLib.CDRgetBuffer(), nullptr);
    EXPECT_EQ(spuLib.SPUasync, nullptr);
    // The log was cleared after the release, so an empty one shows that the status read above was
    // answered by a default and never reached the library.
    EXPECT_EQ(gpu.calls(), "");
}

// ---------------------------------------------------------------------------
// The network library

TEST_F(BindingTest, NetDisabledNeverCallsTheNetworkLibrary)
{
    configSetText(emuConfig.Net, "Disabled");
    ASSERT_EQ(pluginsLoad(), 0);
    // Opening and closing twice covers both the first connection and the later resume, neither of
    // which may happen here.
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    pluginsClose();
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    pluginsClose();
    pluginsRelease();
    EXPECT_EQ(emuConfig.netEnabled, 0);
    EXPECT_EQ(net.calls(), "");
    // Only the exact text disables it.
    configSetText(emuConfig.Net, "disabled");
    // In any other spelling the text is taken as a library's file name. No such library exists, so
    // loading fails, and the network is already marked as enabled by then.
    EXPECT_EQ(pluginsLoad(), -1);
    EXPECT_EQ(emuConfig.netEnabled, 1);
}

TEST_F(BindingTest, FirstPlayerSendsTheSettings)
{
    configSetText(emuConfig.Net, "libkivo_double_net.so");
    configSetText(emuConfig.BiosDir, "/bios/");
    configSetText(emuConfig.Bios, "scph.bin");
    // The values alternate between 1 and 0, so two neighbouring settings sent in the wrong order
    // would change the log.
    emuConfig.Xa = 1;
    emuConfig.Sio = 0;
    emuConfig.SpuIrq = 1;
    emuConfig.RCntFix = 0;
    emuConfig.PsxType = 1;
    ASSERT_EQ(pluginsLoad(), 0);
    EXPECT_EQ(net.calls(), "NETinit\n");
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    pluginsClose();
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    pluginsClose();
    pluginsRelease();
    // The six values are Xa, Sio, SpuIrq, RCntFix, PsxType and Cpu, in that order. They are sent
    // once: the second open only resumes. Each close only pauses the connection, and NETclose
    // waits for the release.
    EXPECT_EQ(net.calls(), "NETinit\n"
                           "NETsetInfo KIVO v1.5|" + pluginDir + "libkivo_double_gpu.so|/bios/scph.bin\n"
                           "NETopen\n"
                           "NETqueryPlayer\n"
                           "NETsendData 4 1 0\nNETsendData 4 0 0\nNETsendData 4 1 0\n"
                           "NETsendData 4 0 0\nNETsendData 4 1 0\nNETsendData 4 1 0\n"
                           "NETpause\n"
                           "NETresume\n"
                           "NETpause\n"
                           "NETclose\n"
                           "NETshutdown\n");
    // The network library is handed the address of the emulated memory itself, so the pointer is
    // compared and not the contents.
    EXPECT_EQ(net.get("NETsetInfo.ram"), int64_t(reinterpret_cast<intptr_t>(ram)));
}

TEST_F(BindingTest, SecondPlayerTakesTheSettings)
{
    configSetText(emuConfig.Net, "libkivo_double_net.so");
    net.set("player", 2);
    const int64_t received[] = {1, 1, 1, 1, 1, 1};
    // The settings arrive in the order in which the first player sends them, so recv0 is Xa and
    // recv5 is Cpu.
    for (int i = 0; i < 6; i++) net.set(("recv" + std::to_string(i)).c_str(), received[i]);
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    EXPECT_EQ(emuConfig.Xa, 1);
    EXPECT_EQ(emuConfig.Sio, 1);
    EXPECT_EQ(emuConfig.SpuIrq, 1);
    EXPECT_EQ(emuConfig.RCntFix, 1);
    EXPECT_EQ(emuConfig.PsxType, 1);
    EXPECT_EQ(emuConfig.Cpu, 1);
    // Storing the received PsxType is not enough: the counter rates derived from it have to be
    // computed again.
    EXPECT_EQ(rootCounters[3].rate, 620506u);   // the frame follows the received standard
    EXPECT_EQ(net.count("NETrecvData"), 6);
    EXPECT_EQ(net.count("NETsendData"), 0);
    EXPECT_EQ(emuConfig.netEnabled, 1);
}

TEST_F(BindingTest, FailedConnectionTurnsNetworkPlayOff)
{
    configSetText(emuConfig.Net, "libkivo_double_net.so");
    net.set("NETopen.result", -1);
    ASSERT_EQ(pluginsLoad(), 0);
    // A refused connection is not a failure to open. The call returns 0 and the game goes on
    // without the network.
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    EXPECT_EQ(emuConfig.netEnabled, 0);
    pluginsClose();
    // Network play is off by now, so opening again makes no second attempt; the log below holds a
    // single NETopen.
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    pluginsClose();
    pluginsRelease();
    // The library that was initialised is still shut down and unloaded.
    EXPECT_EQ(net.calls(), "NETinit\nNETsetInfo KIVO v1.5|" + pluginDir + "libkivo_double_gpu.so|HLE\n"
                           "NETopen\nNETshutdown\n");
}

// The connection is made after the CD-ROM library opened and before the
// GPU library opens; a failing close leaves the network running.
struct NetAroundFailure {
    // The double that is told to fail, chosen by pointer to member as in the table of
    // initialisation failures.
    TestDouble PluginHostTest::*library;
    const char* knob;
    int64_t netCalls;   // NETopen calls by a failing open, NETpause calls by a failing close
};

TEST_F(BindingTest, TheNetworkAroundFailingOpensAndCloses)
{
    using T = PluginHostTest;
    // The CD-ROM library fails before the connection is made, so NETopen is not called. The
    // graphics library and the second pad come after it, so it has been called once.
    const NetAroundFailure opens[] = {
        {&T::cdr, "CDRopen.result", 0},
        {&T::gpu, "GPUopen.result", 1},
        {&T::padRead, "PADopen2.result", 1},
    };
    const NetAroundFailure closes[] = {
        {&T::cdr, "CDRclose.result", 0},
        {&T::padRead, "PADclose2.result", 0},
    };
    configSetText(emuConfig.Net, "libkivo_double_net.so");
    for (const NetAroundFailure& c : opens) {
        SCOPED_TRACE(c.knob);
        ASSERT_EQ(pluginsLoad(), 0);
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead, &net}) d->clear();
        (this->*c.library).set(c.knob, -1);
        EXPECT_EQ(pluginsOpen(nullptr), -1);
        EXPECT_EQ(net.count("NETopen"), c.netCalls);
        // The flag must agree with the calls: it is set once the connection was made, even though
        // the open as a whole failed.
        EXPECT_EQ(netStarted, int(c.netCalls));
        pluginsRelease();
    }
    for (const NetAroundFailure& c : closes) {
        SCOPED_TRACE(c.knob);
        // Drops the failure set in the round before. The last case above left PADopen2 failing,
        // and the open in this round has to succeed.
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead, &net}) d->clear();
        ASSERT_EQ(pluginsLoad(), 0);
        ASSERT_EQ(pluginsOpen(nullptr), 0);
        // Cleared a second time so that the log holds only what closing does.
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead, &net}) d->clear();
        (this->*c.library).set(c.knob, -1);
        pluginsClose();
        // Even a failure of the second pad, after other libraries were closed, prevents the pause.
        // It is reached only when every close before it succeeded.
        EXPECT_EQ(net.count("NETpause"), c.netCalls);
        pluginsRelease();
    }
}

// A backend that notes its shutdown and otherwise is the one it replaced.
struct NotedBackend {
    // The backend that receives the forwarded calls. It is returned by reference so the test can
    // assign it, and it must be set before the table is installed, because the functions call
    // through it without a null check. A backend is a table of plain functions, so this state has
    // to be static.
    static const CpuBackend*& inner()
    {
        static const CpuBackend* b = nullptr;
        return b;
    }
    // Lasts for the whole program, so the test sets it back to 0 before each round.
    static int& shutdowns()
    {
        static int n = 0;
        return n;
    }
    static int init() { return inner()->init(); }
    static void reset() { inner()->reset(); }
    static void run() { inner()->run(); }
    static void runBlock() { inner()->runBlock(); }
    static void invalidate(uint32_t address, uint32_t words) { inner()->invalidate(address, words); }
    static void shutdown()
    {
        shutdowns()++;
        // The call is passed on after counting, so the real backend still gives up what it holds.
        inner()->shutdown();
    }
    // The order must match the fields of CpuBackend. The table's address also serves as its
    // identity when the test asks which backend is current.
    static constexpr CpuBackend table = {init, reset, run, runBlock, invalidate, shutdown};
};

TEST_F(BindingTest, SecondPlayerRunsTheBackendTheFirstChose)
{
    // Receiving 1 matches the local choice and must leave the backend alone; receiving 0 must
    // replace it.
    for (const int32_t received : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "Cpu 1 receiving " << received);
        configSetText(emuConfig.Net, "libkivo_double_net.so");
        emuConfig.Cpu = 1;
        ASSERT_EQ(pluginsLoad(), 0);
        net.set("player", 2);
        // The sixth value received is the Cpu choice. The other five are not set here because only
        // the backend matters.
        net.set("recv5", received);
        // Wrapping happens after loading and before opening, since the settings are received
        // during the open. The current backend is remembered first so that the wrapper has
        // something to forward to.
        NotedBackend::inner() = currentBackend;
        NotedBackend::shutdowns() = 0;
        currentBackend = &NotedBackend::table;
        ASSERT_EQ(pluginsOpen(nullptr), 0);
        EXPECT_EQ(emuConfig.Cpu, received);
        // Only a different choice shuts the running backend down and puts
        // the chosen one in its place.
        const bool switched = received != 1;
        EXPECT_EQ(NotedBackend::shutdowns(), switched ? 1 : 0);
        EXPECT_EQ(currentBackend != &NotedBackend::table, switched);
        EXPECT_EQ(emuConfig.netEnabled, 1);
        // Without a switch the wrapper is still installed. The real backend goes back before
        // closing, so the next round does not wrap the wrapper, which would then forward to itself
        // without end. After a switch, the open has already replaced it.
        if (!switched) currentBackend = NotedBackend::inner();
        pluginsClose();
        pluginsRelease();
    }
}

}  // namespace
