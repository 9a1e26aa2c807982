// Opening and closing the libraries around a run, the CD audio connection,
// the callbacks the libraries are handed, and the default pad replies.
#include <unistd.h>

#include <climits>
#include <fstream>

#include "backend_spy.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "plugin_fixture.h"
#include "system/movie.h"
#include "system/savestate.h"

namespace {

// Runs the plug-in host against recording doubles and compares their call logs, the messages shown
// and the pad bytes returned. The tests on this fixture start with the libraries loaded but not
// opened and with cleared logs, so an expected log holds just what the test itself caused.
// Failures are provoked by setting a named result on a double before the host calls it. Stop
// flags, the menu handler and the movie live outside the fixture, so the tests that touch them put
// them back.
class LifecycleTest : public PluginHostTest {
protected:
    void SetUp() override
    {
        // The base set-up writes the configuration and the plug-in folder that pluginsLoad reads,
        // so it has to come first.
        PluginHostTest::SetUp();
        ASSERT_EQ(pluginsLoad(), 0) << shown();
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead}) d->clear();
    }
};

TEST_F(LifecycleTest, OpenCallsEveryLibraryInOrder)
{
    // Leaves the directory the fixture chose. Without this step the check at the end would pass
    // even if pluginsOpen did not change the directory.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(gpu.calls(), "GPUclearDynarec\nGPUopen\n");
    EXPECT_EQ(cdr.calls(), "CDRopen\n");
    EXPECT_EQ(spu.calls(), "SPUopen\nSPUregisterCallback\nSPUsetCDDAsource connected\n");
    // One double serves both ports, so its log shows PADopen twice.
    EXPECT_EQ(padRead.calls(), "PADopen\nPADopen\n");
    // The libraries run in the program directory.
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // programDir ends in a slash and getcwd returns none here, hence the added one.
    EXPECT_EQ(std::string(cwd) + "/", std::string(programDir));
}

TEST_F(LifecycleTest, CallbacksHandedToTheLibraries)
{
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    // The SPU pulls CD audio straight from the CD-ROM library.
    auto source = spu.pointer<CDRreadCDDAFn>("SPUsetCDDAsource.source");
    ASSERT_EQ(source, cdrLib.CDRreadCDDA);
    // CD audio is 16-bit stereo, so 16 frames need 32 samples.
    int16_t frames[32];
    source(frames, 16);
    EXPECT_EQ(cdr.calls(), "CDRopen\nCDRreadCDDA 16\n");
    // The GPU library can make the backend drop its translations.
    BackendSpy backend;
    auto reset = gpu.pointer<void(PLUGIN_CALL*)()>("GPUclearDynarec.callback");
    ASSERT_EQ(reset, &backendResetCallback);
    reset();
    EXPECT_EQ(BackendSpy::resets(), 1);
    // The SPU interrupt.
    memStore32(IoBlock + IO_ISTAT, 0);
    spu.pointer<void(PLUGIN_CALL*)()>("SPUregisterCallback.callback")();
    // The register was zeroed first, so comparing the whole word shows that the callback raised
    // this interrupt bit and no other.
    EXPECT_EQ(memLoad32(IoBlock + IO_ISTAT), IRQ_SPU);
}

struct OpenFailure {
    // A pointer to member lets the table name a double without a fixture object; the loop binds it
    // to the running test with this->*.
    TestDouble PluginHostTest::*library;
    const char* knob;
    const char* message;
    TestDouble PluginHostTest::*next;   // what must not have been opened
    const char* nextExport;
    // Zero when the next library is a different one. Both pads share a double and the failing call
    // is counted too, so a PAD1 failure leaves 1 and a PAD2 failure leaves 2.
    int64_t nextCalls;
};

TEST_F(LifecycleTest, OpenFailuresShowTheResultAndStop)
{
    using T = PluginHostTest;
    // The rows follow the opening order, so a row gets to its failure only if the libraries before
    // it open. The CDR message carries no result code, while the others show the -3.
    const OpenFailure cases[] = {
        {&T::cdr, "CDRopen.result", "Error Opening CDR Plugin", &T::gpu, "GPUopen", 0},
        {&T::gpu, "GPUopen.result", "Error Opening GPU Plugin (-3)", &T::spu, "SPUopen", 0},
        {&T::spu, "SPUopen.result", "Error Opening SPU Plugin (-3)", &T::padRead, "PADopen", 0},
        {&T::padRead, "PADopen1.result", "Error Opening PAD1 Plugin (-3)", &T::padRead, "PADopen", 1},
        {&T::padRead, "PADopen2.result", "Error Opening PAD2 Plugin (-3)", &T::padRead, "PADopen", 2},
    };
    for (const OpenFailure& c : cases) {
        SCOPED_TRACE(c.message);
        messages().clear();
        // Clearing also has to undo the result set by the previous row; otherwise the CDR failure
        // of the first row would end all the later ones as well.
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead}) d->clear();
        (this->*c.library).set(c.knob, -3);
        EXPECT_EQ(pluginsOpen(nullptr), -1);
        EXPECT_EQ(shown(), std::string(c.message) + "\n");
        EXPECT_EQ((this->*c.next).count(c.nextExport), c.nextCalls);
        // What was opened before the failure stays open.
        EXPECT_EQ(cdr.count("CDRclose"), 0);
    }
}

struct CloseFailure {
    TestDouble PluginHostTest::*library;
    const char* knob;
    const char* message;
    TestDouble PluginHostTest::*next;   // what must not have been closed
    const char* nextExport;
    // Counted as in OpenFailure: the failing PADclose is itself in the log, which gives 1 for the
    // first pad and 2 for the second.
    int64_t nextCalls;
};

TEST_F(LifecycleTest, CloseCallsEveryLibraryInOrder)
{
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    for (TestDouble* d : {&cdr, &gpu, &spu, &padRead}) d->clear();
    // Zero differs from the -1 expected below, so a slot that pluginsClose did not look at would
    // be noticed.
    for (int& slot : stateSlotUsed) slot = 0;
    pluginsClose();
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(cdr.calls(), "CDRclose\n");
    EXPECT_EQ(gpu.calls(), "GPUclose\n");
    // CD audio is disconnected before the CD-ROM library closes.
    EXPECT_EQ(spu.calls(), "SPUsetCDDAsource null\nSPUclose\n");
    EXPECT_EQ(padRead.calls(), "PADclose\nPADclose\n");
    // The occupied slots were looked at again: there are none here.
    for (int slot : stateSlotUsed) EXPECT_EQ(slot, -1);
}

// With and without a front end's menu: the libraries close, the message
// is shown, the run stops, and a menu handler is asked to show the menu.
TEST_F(LifecycleTest, ALostConnectionClosesTheLibrariesAndReturnsToTheMenu)
{
    // Static, so that the lambda below can count without a capture.
    static int menus;
    for (const bool withMenu : {false, true}) {
        SCOPED_TRACE(withMenu);
        menus = 0;
        // The explicit MenuHandler gives both arms of the conditional one type; a lambda and a
        // bare nullptr have none in common.
        messagesSetMenuHandler(withMenu ? [] { ++menus; } : MenuHandler(nullptr));
        ASSERT_EQ(pluginsOpen(nullptr), 0);
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead}) d->clear();
        messages().clear();
        // The stop flag and netLost are reset in both passes, so the values checked below come
        // from this call and not from the pass before.
        cpuClearStop();
        netLost = 0;
        netConnectionLost();
        EXPECT_EQ(netLost, 1);
        EXPECT_EQ(gpu.calls(), "GPUclose\n");
        EXPECT_EQ(messages(), std::vector<std::string>{"Connection closed\n"});
        EXPECT_TRUE(cpuStopRequested);
        EXPECT_EQ(menus, withMenu ? 1 : 0);
    }
    // These are globals that outlive the fixture; a leftover handler or stop request would reach
    // later tests in the same process.
    messagesSetMenuHandler(nullptr);
    cpuClearStop();
    netLost = 0;
}

TEST_F(LifecycleTest, CloseFailuresStopTheClosing)
{
    using T = PluginHostTest;
    const CloseFailure cases[] = {
        {&T::cdr, "CDRclose.result", "Error Closing CDR Plugin", &T::gpu, "GPUclose", 0},
        {&T::gpu, "GPUclose.result", "Error Closing GPU Plugin", &T::spu, "SPUclose", 0},
        {&T::spu, "SPUclose.result", "Error Closing SPU Plugin", &T::padRead, "PADclose", 0},
        {&T::padRead, "PADclose1.result", "Error Closing PAD1 Plugin", &T::padRead, "PADclose", 1},
        {&T::padRead, "PADclose2.result", "Error Closing PAD2 Plugin", &T::padRead, "PADclose", 2},
    };
    for (const CloseFailure& c : cases) {
        SCOPED_TRACE(c.message);
        // The previous row stopped partway through closing, so the libraries are opened afresh.
        // Its leftover result concerns a close call and does not disturb this open.
        ASSERT_EQ(pluginsOpen(nullptr), 0);
        messages().clear();
        // Cleared after the open, so the counts cover the closing alone; the new result must be
        // set after this or it would be lost.
        for (TestDouble* d : {&cdr, &gpu, &spu, &padRead}) d->clear();
        (this->*c.library).set(c.knob, -1);
        pluginsClose();
        EXPECT_EQ(shown(), std::string(c.message) + "\n");
        EXPECT_EQ((this->*c.next).count(c.nextExport), c.nextCalls);
    }
}

// ---------------------------------------------------------------------------
// Pad replies of a library that only reports PADreadPort1/PADreadPort2

struct PadCase {
    const char* what;
    int type;
    // Sixteen bits, sent low byte first: 0xFFFE becomes 0xFE, 0xFF in the reply.
    int buttons;
    // Appears in the replies of types 2, 5 and 7. The type 0 row sets nines to show that they are
    // left out.
    std::array<int, 4> analog;
    // Sent as one signed byte per axis, so -3 is expected as 0xFD.
    int mouseX, mouseY;
    std::vector<uint8_t> reply;
};

// Reads one reply the way a transfer does: the start call gives the first byte, then 0x42 is sent,
// then zeros. At least two bytes come back, even for a smaller count.
std::vector<uint8_t> poll(PadLibrary& lib, int port, size_t count)
{
    std::vector<uint8_t> bytes = {lib.PADstartPoll(port)};
    bytes.push_back(lib.PADpoll(0x42));
    while (bytes.size() < count) bytes.push_back(lib.PADpoll(0));
    return bytes;
}

TEST_F(LifecycleTest, DefaultRepliesForEveryControllerType)
{
    // The low half of the second byte counts the 16-bit units after 0x5A: 0x41 is followed by 2
    // bytes, 0x12 by 4 and 0x73 by 6. Types without a row of their own answer as a digital pad.
    const PadCase cases[] = {
        {"digital pad", 4, 0xFFFE, {}, 0, 0, {0x00, 0x41, 0x5A, 0xFE, 0xFF}},
        {"mouse", 1, 0xF4FF, {}, 5, -3, {0x00, 0x12, 0x5A, 0xFF, 0xF4, 0x05, 0xFD}},
        {"negcon", 2, 0xFFF7, {0x10, 0x20, 0x30, 0x40}, 0, 0, {0x00, 0x23, 0x5A, 0xF7, 0xFF, 0x10, 0x20, 0x30, 0x40}},
        {"analog joystick", 5, 0x7FFF, {1, 2, 3, 4}, 0, 0, {0x00, 0x53, 0x5A, 0xFF, 0x7F, 1, 2, 3, 4}},
        {"analog pad", 7, 0xFFFF, {0x80, 0x7F, 0x00, 0xFF}, 0, 0, {0x00, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x7F, 0x00, 0xFF}},
        {"unknown type 0", 0, 0x1234, {9, 9, 9, 9}, 0, 0, {0x00, 0x41, 0x5A, 0x34, 0x12}},
        {"unknown type 3", 3, 0xABCD, {}, 0, 0, {0x00, 0x41, 0x5A, 0xCD, 0xAB}},
        {"unknown type 255", 255, 0x0000, {}, 0, 0, {0x00, 0x41, 0x5A, 0x00, 0x00}},
    };
    for (int port : {1, 2}) {
        PadLibrary& lib = port == 1 ? pad1Lib : pad2Lib;
        const std::string p = "port" + std::to_string(port) + ".";
        for (const PadCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " on port " << port);
            padRead.set((p + "type").c_str(), c.type);
            padRead.set((p + "buttons").c_str(), c.buttons);
            // Empty analog lists are written as zeros, so values from the row before cannot leak
            // into this one.
            for (int i = 0; i < 4; i++) padRead.set((p + "analog" + std::to_string(i)).c_str(), c.analog[size_t(i)]);
            padRead.set((p + "mouseX").c_str(), c.mouseX);
            padRead.set((p + "mouseY").c_str(), c.mouseY);
            std::vector<uint8_t> expected = c.reply;
            expected.resize(expected.size() + 3, 0x00);   // then zeros, however often it is polled
            EXPECT_EQ(poll(lib, port, expected.size()), expected);
        }
    }
    // Shows that the replies were built from the library's read functions for both ports.
    EXPECT_GT(padRead.count("PADreadPort1"), 0);
    EXPECT_GT(padRead.count("PADreadPort2"), 0);
}

TEST_F(LifecycleTest, PortsShareOneReply)
{
    padRead.set("port1.type", 7);
    // Port 2 is given no type and answers as a digital pad, which makes its 0x41 easy to tell from
    // port 1's 0x73.
    padRead.set("port2.buttons", 0xEEDD);
    EXPECT_EQ(pad1Lib.PADstartPoll(1), 0x00);
    EXPECT_EQ(pad1Lib.PADpoll(0x42), 0x73);
    EXPECT_EQ(pad2Lib.PADstartPoll(2), 0x00);
    // The first port's cursor is the second port's now.
    EXPECT_EQ(pad1Lib.PADpoll(0x42), 0x41);
    EXPECT_EQ(pad1Lib.PADpoll(0), 0x5A);
    EXPECT_EQ(pad2Lib.PADpoll(0), 0xDD);
    EXPECT_EQ(pad2Lib.PADpoll(0), 0xEE);
    // The digital reply ends after its buttons, and nothing of port 1's longer analog reply shows
    // through.
    EXPECT_EQ(pad2Lib.PADpoll(0), 0x00);
}

// In-process tests are the playback build: the first port's buttons come
// from movie.txt when it has a usable line.
TEST_F(LifecycleTest, PlaybackReplacesTheFirstPortsButtons)
{
    // Three lines for three polls of port 1: sixteen ones, a line that is too short, and an empty
    // one. The relative name works because the fixture has changed to its own data directory.
    std::ofstream("movie.txt") << "1111111111111111\n0101\n\n";
    movieOpen();
    padRead.set("port1.buttons", 0x1234);
    padRead.set("port2.buttons", 0x5678);
    const std::vector<uint8_t> all = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    const std::vector<uint8_t> library = {0x00, 0x41, 0x5A, 0x34, 0x12};
    EXPECT_EQ(poll(pad1Lib, 1, 5), all);
    // Port 2 keeps the library's buttons and uses up no movie line; if it did, the next poll of
    // port 1 would meet the empty line and return 0x1234.
    EXPECT_EQ(poll(pad2Lib, 2, 5), (std::vector<uint8_t>{0x00, 0x41, 0x5A, 0x78, 0x56}));
    EXPECT_EQ(poll(pad1Lib, 1, 5), all);       // a bad line: nothing pressed
    EXPECT_EQ(poll(pad1Lib, 1, 5), library);   // an empty line lets the library through
    EXPECT_EQ(poll(pad1Lib, 1, 5), library);   // and so does the end of the movie
    movieClose();
}

// Derives from the base fixture, not from LifecycleTest, because the movie is to be open before
// the libraries are loaded.
class OwnPollTest : public PluginHostTest {
    DoubleLibraries libraries() const override { return {.pad1 = "libkivo_double_pad.so"}; }
};

TEST_F(OwnPollTest, ALibrarysOwnPollBypassesTheMovie)
{
    std::ofstream("movie.txt") << "1\n1\n";
    movieOpen();
    ASSERT_EQ(pluginsLoad(), 0);
    pad.clear();
    // 0xA5 and 0x5A are the double's own answers; the host's default reply would begin 0x00, 0x41.
    EXPECT_EQ(pad1Lib.PADstartPoll(1), 0xA5);
    EXPECT_EQ(pad1Lib.PADpoll(0x42), 0x5A);
    EXPECT_EQ(pad.calls(), "PADstartPoll 1\nPADpoll 42\n");
    EXPECT_EQ(pad.count("PADreadPort1"), 0);
    movieClose();
    // With the movie closed there is no line to read, and the result is 0.
    EXPECT_EQ(movieReadButtons(), 0);
}

}  // namespace
