// Every export of the six tables, looked up in a library that exists only in
// this test: the library layer below replaces the platform's, so a library
// can lack any one export (or several) and the test sees every lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/emu_config.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "plugins/defaults.h"
#include "plugins/plugin_tables.h"
#include "plugins/plugins.h"
#include "system/boot.h"

// ---------------------------------------------------------------------------
// The library layer of this test: "fake" opens, every other path fails.

namespace fake {

// Binds each plugin table from an invented library and checks what every entry holds when an
// export is there or lacking. The tables are written out below as lists of exports in lookup
// order, each with its need and, where there is a default, usually a way to recognise it. The
// tests go through these lists, set which names are missing, bind, and compare the lookups made,
// the messages shown and the entries left in the global tables. Those tables and the state in this
// namespace are shared by all cases, so they are reset around each one. The last test follows
// bound entries into the record that netStart hands to the network library.
std::set<std::string> missing;   // the exports the library lacks
std::vector<std::string> lookups;
std::map<std::string, void*> real;   // exports that must be callable
// Only the addresses of the values count. A map never moves its elements, so an address stays good
// while further names are added.
std::map<std::string, char> exported;
// Set by a failed lookup and cleared by the next successful one or by libLastError().
bool symbolMissing = false;
char handle;

// An export's address in the library: distinct for every name, never called.
void* address(const std::string& name) { return &exported[name]; }

// Leaves the map of exported names alone, so a name has the same address throughout the run and
// tables bound earlier can still be compared.
void reset()
{
    missing.clear();
    lookups.clear();
    real.clear();
    symbolMissing = false;
}

}  // namespace fake

void* libOpen(const char* path) { return std::strcmp(path, "fake") == 0 ? &fake::handle : nullptr; }

void* libSymbol(void*, const char* name)
{
    // Logged before the outcome is known, so a failed lookup is the last entry when binding stops
    // there.
    fake::lookups.push_back(name);
    fake::symbolMissing = fake::missing.count(name) != 0;
    // Missing wins over callable: a name in both sets is not found.
    if (fake::symbolMissing) return nullptr;
    if (auto r = fake::real.find(name); r != fake::real.end()) return r->second;
    return fake::address(name);
}

const char* libLastError()
{
    if (!fake::symbolMissing) return nullptr;
    // Reading the error clears it, as dlerror() does, so one failed lookup is reported once and
    // does not spoil the check after the next.
    fake::symbolMissing = false;
    return "Error Loading Symbol";
}

void libClose(void*) {}

const char* libOpenError() { return ""; }

namespace {

// ---------------------------------------------------------------------------
// The tables as the interface gives them, in lookup order.

enum Need {
    kRequired,
    kOptional,   // a default takes its place
    kNullable,   // null takes its place
    kOlder,      // older SPU interface: tolerated, makes the newer required
    kNewer,      // newer SPU interface: emulated over a complete older one
};

// One line of a table. The position in the list matters as much as the content, since the tests
// compare it with the order of lookups.
struct Export {
    std::string name;
    Need need;
    // Reads the table entry when called, not when the list is built, so one list serves for many
    // bindings.
    std::function<void*()> entry;
    // Is called only after a binding that lacked this export, because it may call through the
    // entry, and a fake address must not be called.
    std::function<bool()> answersDefault;   // for kOptional and kNewer
};

// A plugin kind with its bind function, which returns 0 on success and -1 when a needed export is
// missing.
struct Kind {
    const char* what;
    int (*bind)(const char* path);
    std::vector<Export> exports;
};

// Turns function pointers of differing types into void*, so that they can be compared with the
// fake addresses and with null.
template <typename Fn>
void* addressOf(Fn f)
{
    return reinterpret_cast<void*>(f);
}

// The lambda captures nothing; it works because the tables are globals.
#define ENTRY(table, field) [] { return addressOf(table.field); }
// The field name doubles as the export name, so this form suits only entries where the two are
// spelled alike.
#define REQUIRED(table, field) Export{#field, kRequired, ENTRY(table, field), nullptr}
#define NULLABLE(table, field) Export{#field, kNullable, ENTRY(table, field), nullptr}
#define OLDER(table, field) Export{#field, kOlder, ENTRY(table, field), nullptr}
// The check is placed inside a lambda and so runs when a test asks for it, not while the list is
// being built.
#define OPTIONAL(table, field, check) Export{#field, kOptional, ENTRY(table, field), [] { return check; }}
#define NEWER(table, field, check) Export{#field, kNewer, ENTRY(table, field), [] { return check; }}
// A default that does nothing: called, it must come back.
#define SILENT(table, field, ...) OPTIONAL(table, field, (table.field(__VA_ARGS__), true))

// The default must report -1 and write nothing: the buffer is filled with 0x5A beforehand and a
// single changed byte fails the check.
bool screenPicUntouched()
{
    uint8_t picture[SCREEN_PIC_SIZE];
    std::memset(picture, 0x5A, sizeof picture);
    return gpuLib.GPUgetScreenPic(picture) == -1 &&
           std::all_of(picture, picture + sizeof picture, [](uint8_t b) { return b == 0x5A; });
}

bool statusWordCleared()
{
    // Starts with the lid-open status set, so a default that merely returned 0 without clearing
    // the word would be noticed.
    CdrStatus status = {CDR_TYPE_AUDIO, CDR_STATUS_LID_OPEN, {}};
    return cdrLib.CDRgetStatus(&status) == 0 && status.status == 0;
}

Kind gpuKind()
{
    return {"GPU", bindGpu, {
        REQUIRED(gpuLib, GPUinit),
        REQUIRED(gpuLib, GPUshutdown),
        REQUIRED(gpuLib, GPUopen),
        REQUIRED(gpuLib, GPUclose),
        REQUIRED(gpuLib, GPUreadData),
        OPTIONAL(gpuLib, GPUreadDataMem, gpuLib.GPUreadDataMem == &pluginsDefaultGPUreadDataMem),
        REQUIRED(gpuLib, GPUreadStatus),
        REQUIRED(gpuLib, GPUwriteData),
        OPTIONAL(gpuLib, GPUwriteDataMem, gpuLib.GPUwriteDataMem == &pluginsDefaultGPUwriteDataMem),
        REQUIRED(gpuLib, GPUwriteStatus),
        REQUIRED(gpuLib, GPUdmaChain),
        REQUIRED(gpuLib, GPUupdateLace),
        SILENT(gpuLib, GPUkeypressed, 0x70),
        OPTIONAL(gpuLib, GPUdisplayText, gpuLib.GPUdisplayText == &pluginsDefaultGPUdisplayText),
        SILENT(gpuLib, GPUmakeSnapshot),
        OPTIONAL(gpuLib, GPUfreeze, gpuLib.GPUfreeze == &pluginsDefaultGPUfreeze),
        OPTIONAL(gpuLib, GPUgetScreenPic, screenPicUntouched()),
        OPTIONAL(gpuLib, GPUshowScreenPic, gpuLib.GPUshowScreenPic(nullptr) == -1),
        SILENT(gpuLib, GPUclearDynarec, backendResetCallback),
        OPTIONAL(gpuLib, GPUconfigure, gpuLib.GPUconfigure() == 0),
        OPTIONAL(gpuLib, GPUtest, gpuLib.GPUtest() == 0),
        SILENT(gpuLib, GPUabout),
        REQUIRED(gpuLib, GPUsetframelimit),
        NULLABLE(gpuLib, GPUwriteScreenshot),
        NULLABLE(gpuLib, GPUwriteVram),
        NULLABLE(gpuLib, GPUsetCycleCounter),
        NULLABLE(gpuLib, GPUdmaProgress),
    }};
}

Kind cdrKind()
{
    // Static because the check that uses it is a lambda without captures, which runs after this
    // function has returned.
    static uint8_t time[3] = {0, 2, 0};
    return {"CDR", bindCdr, {
        REQUIRED(cdrLib, CDRinit),
        REQUIRED(cdrLib, CDRshutdown),
        REQUIRED(cdrLib, CDRopen),
        REQUIRED(cdrLib, CDRclose),
        REQUIRED(cdrLib, CDRgetTN),
        REQUIRED(cdrLib, CDRgetTD),
        REQUIRED(cdrLib, CDRreadTrack),
        REQUIRED(cdrLib, CDRgetBuffer),
        OPTIONAL(cdrLib, CDRplay, cdrLib.CDRplay(time) == 0),
        OPTIONAL(cdrLib, CDRstop, cdrLib.CDRstop() == 0),
        OPTIONAL(cdrLib, CDRgetStatus, statusWordCleared()),
        OPTIONAL(cdrLib, CDRgetDriveLetter, cdrLib.CDRgetDriveLetter() == 0),
        OPTIONAL(cdrLib, CDRgetBufferSub, cdrLib.CDRgetBufferSub() == nullptr),
        OPTIONAL(cdrLib, CDRconfigure, cdrLib.CDRconfigure() == 0),
        OPTIONAL(cdrLib, CDRtest, cdrLib.CDRtest() == 0),
        SILENT(cdrLib, CDRabout),
        NULLABLE(cdrLib, CDRsetImagePath),
        NULLABLE(cdrLib, CDRreadCDDA),
        NULLABLE(cdrLib, CDRgetLastError),
    }};
}

// The older exports stand before the newer ones, and the binding needs that order: only when all
// the older ones have been looked up is it known whether a missing newer one can be emulated.
Kind spuKind()
{
    return {"SPU", bindSpu, {
        REQUIRED(spuLib, SPUinit),
        REQUIRED(spuLib, SPUshutdown),
        REQUIRED(spuLib, SPUopen),
        REQUIRED(spuLib, SPUclose),
        OPTIONAL(spuLib, SPUconfigure, spuLib.SPUconfigure() == 0),
        SILENT(spuLib, SPUabout),
        OPTIONAL(spuLib, SPUtest, spuLib.SPUtest() == 0),
        OLDER(spuLib, SPUstartChannels1),
        OLDER(spuLib, SPUstartChannels2),
        OLDER(spuLib, SPUstopChannels1),
        OLDER(spuLib, SPUstopChannels2),
        OLDER(spuLib, SPUputOne),
        OLDER(spuLib, SPUgetOne),
        OLDER(spuLib, SPUsetAddr),
        OLDER(spuLib, SPUsetPitch),
        OLDER(spuLib, SPUsetVolumeL),
        OLDER(spuLib, SPUsetVolumeR),
        NEWER(spuLib, SPUwriteRegister, spuLib.SPUwriteRegister == &pluginsDefaultSPUwriteRegister),
        NEWER(spuLib, SPUreadRegister, spuLib.SPUreadRegister == &pluginsDefaultSPUreadRegister),
        NEWER(spuLib, SPUwriteDMA, spuLib.SPUwriteDMA == &pluginsDefaultSPUwriteDMA),
        NEWER(spuLib, SPUreadDMA, spuLib.SPUreadDMA == &pluginsDefaultSPUreadDMA),
        OPTIONAL(spuLib, SPUwriteDMAMem, spuLib.SPUwriteDMAMem == &pluginsDefaultSPUwriteDMAMem),
        OPTIONAL(spuLib, SPUreadDMAMem, spuLib.SPUreadDMAMem == &pluginsDefaultSPUreadDMAMem),
        SILENT(spuLib, SPUplayADPCMchannel, nullptr),
        OPTIONAL(spuLib, SPUfreeze, spuLib.SPUfreeze == &pluginsDefaultSPUfreeze),
        SILENT(spuLib, SPUregisterCallback, nullptr),
        NULLABLE(spuLib, SPUasync),
        NULLABLE(spuLib, SPUsetCDDAsource),
        NULLABLE(spuLib, SPUsetWavOutput),
        NULLABLE(spuLib, SPUsetCycleCounter),
    }};
}

// PAD1 and PAD2 differ in the read export and the default start-poll.
#define PAD_KIND(what, table, bind, readPort, startPoll)                                  \
    Kind{what, bind, {                                                                    \
        REQUIRED(table, PADinit),                                                         \
        REQUIRED(table, PADshutdown),                                                     \
        REQUIRED(table, PADopen),                                                         \
        REQUIRED(table, PADclose),                                                        \
        OPTIONAL(table, PADquery, table.PADquery() == 3),                                 \
        Export{readPort, kRequired, ENTRY(table, PADreadPort), nullptr},                  \
        OPTIONAL(table, PADconfigure, table.PADconfigure() == 0),                         \
        OPTIONAL(table, PADtest, table.PADtest() == 0),                                   \
        SILENT(table, PADabout),                                                          \
        OPTIONAL(table, PADkeypressed, table.PADkeypressed() == 0),                       \
        OPTIONAL(table, PADstartPoll, table.PADstartPoll == &startPoll),                  \
        OPTIONAL(table, PADpoll, table.PADpoll == &pluginsDefaultPADpoll),                \
        NULLABLE(table, PADsetSensitive),                                                 \
    }}

// The two pads look up different names for the same field, PADreadPort, which is why the macro
// spells that export out and does not use REQUIRED.
Kind pad1Kind() { return PAD_KIND("PAD1", pad1Lib, bindPad1, "PADreadPort1", pluginsDefaultPad1StartPoll); }
Kind pad2Kind() { return PAD_KIND("PAD2", pad2Lib, bindPad2, "PADreadPort2", pluginsDefaultPad2StartPoll); }

// The general data calls may be null, while the calls that exchange pad data are required.
Kind netKind()
{
    return {"NET", bindNet, {
        REQUIRED(netLib, NETinit),
        REQUIRED(netLib, NETshutdown),
        REQUIRED(netLib, NETopen),
        REQUIRED(netLib, NETclose),
        NULLABLE(netLib, NETsendData),
        NULLABLE(netLib, NETrecvData),
        REQUIRED(netLib, NETsendPadData),
        REQUIRED(netLib, NETrecvPadData),
        REQUIRED(netLib, NETqueryPlayer),
        REQUIRED(netLib, NETpause),
        REQUIRED(netLib, NETresume),
        SILENT(netLib, NETsetInfo, nullptr),
        SILENT(netLib, NETkeypressed, 0x70),
        OPTIONAL(netLib, NETconfigure, netLib.NETconfigure() == 0),
        OPTIONAL(netLib, NETtest, netLib.NETtest() == 0),
        SILENT(netLib, NETabout),
        NULLABLE(netLib, NETsetOptions),
        NULLABLE(netLib, NETsetWaitCallback),
    }};
}

std::vector<Kind> allKinds() { return {gpuKind(), cdrKind(), spuKind(), pad1Kind(), pad2Kind(), netKind()}; }

// Gives the first names in lookup order. With i + 1 as the count, this is the list of lookups
// expected when export i ends the binding; a count past the end gives the whole list.
std::vector<std::string> namesOf(const Kind& k, size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count && i < k.exports.size(); i++) names.push_back(k.exports[i].name);
    return names;
}

// Keeps the shown messages and the library state apart from case to case, and supplies the bind()
// helper that the tests go through.
class ExportTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::reset();
        messages().clear();
        // The sink collects message boxes as text, so a test can check both that one appeared and
        // that none did.
        messagesSetBoxSink([](const char* text) { messages().push_back(text); });
        messagesSetConsoleSink(nullptr);
    }
    // No entry may keep a fake address once a case is done.
    void TearDown() override
    {
        pluginsResetTables();
        fake::reset();
    }

    static std::vector<std::string>& messages()
    {
        // Static so that the sink, a lambda without captures, can reach the list without a fixture
        // object.
        static std::vector<std::string> m;
        return m;
    }

    // Binds one kind from the fake library lacking the exports named.
    int bind(const Kind& k, std::set<std::string> lacking)
    {
        // Clears entries of the previous binding; otherwise a stale one could pass for the result
        // of this binding.
        pluginsResetTables();
        fake::reset();
        // Has to follow the reset, which empties this set.
        fake::missing = std::move(lacking);
        messages().clear();
        return k.bind("fake");
    }
};

TEST_F(ExportTableTest, EveryExportIsLookedUpInTableOrder)
{
    for (const Kind& k : allKinds()) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(bind(k, {}), 0);
        EXPECT_TRUE(messages().empty());
        // Comparing the whole list catches a lookup that is left out, repeated or out of place.
        EXPECT_EQ(fake::lookups, namesOf(k, k.exports.size()));
        for (const Export& e : k.exports) EXPECT_EQ(e.entry(), fake::address(e.name)) << e.name;
        // The flag belongs to the SPU binding, so it says something only after that one.
        if (k.bind == bindSpu) { EXPECT_EQ(spuOldInterfaceIncomplete, 0); }
    }
}

TEST_F(ExportTableTest, AMissingRequiredExportEndsTheBindingAtOnce)
{
    for (const Kind& k : allKinds()) {
        // By index, because the position gives both the lookups expected and the entries already
        // bound.
        for (size_t i = 0; i < k.exports.size(); i++) {
            const Export& e = k.exports[i];
            if (e.need != kRequired) continue;
            SCOPED_TRACE(testing::Message() << k.what << " without " << e.name);
            // One export is lacking at a time, so the failure and its message can come only from
            // this one.
            EXPECT_EQ(bind(k, {e.name}), -1);
            EXPECT_EQ(messages(), std::vector<std::string>{"Error loading " + e.name + ": Error Loading Symbol"});
            // Nothing after it is looked up; what came before stays bound.
            EXPECT_EQ(fake::lookups, namesOf(k, i + 1));
            for (size_t j = 0; j < i; j++)
                EXPECT_EQ(k.exports[j].entry(), fake::address(k.exports[j].name)) << k.exports[j].name;
        }
    }
}

TEST_F(ExportTableTest, AMissingOptionalExportGetsItsDefault)
{
    for (const Kind& k : allKinds()) {
        for (const Export& e : k.exports) {
            if (e.need == kRequired) continue;
            SCOPED_TRACE(testing::Message() << k.what << " without " << e.name);
            // The binding must succeed with any single export of these needs missing. That holds
            // for the older and newer SPU exports too, as the other interface is then complete.
            ASSERT_EQ(bind(k, {e.name}), 0);
            EXPECT_TRUE(messages().empty());
            // Unlike a missing required export, this one does not cut the lookups short.
            EXPECT_EQ(fake::lookups, namesOf(k, k.exports.size()));
            if (e.need == kNullable) {
                EXPECT_EQ(e.entry(), nullptr);
                continue;
            }
            // Asserted and not merely expected, since the check below may call through this entry
            // and a null one would crash the test.
            ASSERT_NE(e.entry(), nullptr);
            EXPECT_NE(e.entry(), fake::address(e.name));
            if (e.answersDefault) { EXPECT_TRUE(e.answersDefault()); }
            // One missing older export is enough to mark that interface incomplete; the binding
            // still succeeds because the library has all the newer ones.
            if (e.need == kOlder) { EXPECT_EQ(spuOldInterfaceIncomplete, 1); }
            if (e.need == kNewer) { EXPECT_EQ(spuOldInterfaceIncomplete, 0); }
        }
    }
}

// Without a complete older interface the newer exports must all be there.
TEST_F(ExportTableTest, AnIncompleteOlderSpuInterfaceMakesTheNewerRequired)
{
    const Kind k = spuKind();
    // Tries each older export together with each newer one: ten times four, so 40 bindings, all of
    // which must fail.
    for (const Export& older : k.exports) {
        if (older.need != kOlder) continue;
        for (const Export& newer : k.exports) {
            if (newer.need != kNewer) continue;
            SCOPED_TRACE(older.name + " and " + newer.name + " missing");
            EXPECT_EQ(bind(k, {older.name, newer.name}), -1);
            // The message names the newer export, although an older one is missing too: the older
            // one is only noted, and the newer one ends the binding.
            EXPECT_EQ(messages(), std::vector<std::string>{"Error loading " + newer.name + ": Error Loading Symbol"});
            EXPECT_EQ(fake::lookups.back(), newer.name);
        }
    }
    // Only the newer interface: the library's own functions serve.
    std::set<std::string> older;
    // Gathers all the older names, so the library is left with the newer interface alone.
    for (const Export& e : k.exports)
        if (e.need == kOlder) older.insert(e.name);
    ASSERT_EQ(bind(k, older), 0);
    EXPECT_EQ(spuOldInterfaceIncomplete, 1);
    EXPECT_EQ(addressOf(spuLib.SPUwriteRegister), fake::address("SPUwriteRegister"));
    EXPECT_EQ(addressOf(spuLib.SPUreadDMA), fake::address("SPUreadDMA"));
    // Only the older interface: all four are emulated.
    ASSERT_EQ(bind(k, {"SPUwriteRegister", "SPUreadRegister", "SPUwriteDMA", "SPUreadDMA"}), 0);
    EXPECT_EQ(spuOldInterfaceIncomplete, 0);
    EXPECT_EQ(spuLib.SPUwriteRegister, &pluginsDefaultSPUwriteRegister);
    EXPECT_EQ(spuLib.SPUreadRegister, &pluginsDefaultSPUreadRegister);
    EXPECT_EQ(spuLib.SPUwriteDMA, &pluginsDefaultSPUwriteDMA);
    EXPECT_EQ(spuLib.SPUreadDMA, &pluginsDefaultSPUreadDMA);
}

// ---------------------------------------------------------------------------
// The network information record

NetInfo handedOn;

// Copies the record, because the test looks at it only after netStart() has returned.
void PLUGIN_CALL keepInfo(NetInfo* info) { handedOn = *info; }
// Refuses the open, which ends netStart() right after the record has been handed over.
PluginLong PLUGIN_CALL refuseOpen(WindowHandle) { return -1; }
int queries = 0;
// The comma operator counts the call and then answers 1, so the result stays the same while the
// count shows whether it was asked.
PluginLong PLUGIN_CALL countQuery() { return ++queries, 1; }

// Stops at the end of the field if there is no terminator, so a completely filled path is not read
// beyond its bounds.
std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

TEST_F(ExportTableTest, TheNetworkInformationRecord)
{
    // Settings that are not filled in below are then empty or zero and do not depend on earlier
    // tests.
    std::memset(&emuConfig, 0, sizeof emuConfig);
    configSetText(emuConfig.PluginsDir, "/plugins/");
    configSetText(emuConfig.Gpu, "gpu.so");
    configSetText(emuConfig.Spu, "spu.so");
    configSetText(emuConfig.Cdr, "cdr.so");
    configSetText(emuConfig.Mcd1, "memcards/one.mcr");
    configSetText(emuConfig.Mcd2, "memcards/two.mcr");
    configSetText(emuConfig.BiosDir, "/bios/");
    configSetText(emuConfig.Bios, "scph1001.bin");
    std::snprintf(CdromId, sizeof CdromId, "SLUS01234");
    std::snprintf(CdromLabel, sizeof CdromLabel, "A_LONG_DISC_LABEL");

    ASSERT_EQ(bind(gpuKind(), {}), 0);
    // Set directly, as are the sets below, because the bind() helper would reset the tables and
    // lose the GPU entries that the record must carry.
    fake::missing = {"PADsetSensitive"};
    ASSERT_EQ(bindPad1("fake"), 0);
    fake::missing.clear();
    // These functions must be real ones since netStart() may call them; the other exports can keep
    // their fake addresses.
    fake::real = {{"NETsetInfo", addressOf(&keepInfo)}, {"NETopen", addressOf(&refuseOpen)},
                  {"NETqueryPlayer", addressOf(&countQuery)}};
    ASSERT_EQ(bindNet("fake"), 0);
    emuConfig.netEnabled = 1;
    queries = 0;
    // Filled with a non-zero pattern, so that zeros found afterwards were written by the code
    // under test.
    std::memset(&handedOn, 0x77, sizeof handedOn);
    netStart(nullptr);

    EXPECT_EQ(std::string(handedOn.emuName), "KIVO v1.5");
    // The name takes nine characters and a terminator; the remaining 22 of its 32 bytes must be
    // zero as well.
    EXPECT_TRUE(std::all_of(handedOn.emuName + 10, handedOn.emuName + 32, [](char c) { return c == 0; }));
    EXPECT_EQ(std::string(handedOn.cdromId, 9), "SLUS01234");   // all nine bytes, no terminator
    // The label field has room for nine characters, so the longer label is cut off after
    // A_LONG_DI.
    EXPECT_EQ(std::string(handedOn.cdromLabel, 9), "A_LONG_DI");
    // The library receives the address of the emulated RAM itself, not a copy.
    EXPECT_EQ(handedOn.psxMem, ram);
    EXPECT_EQ(handedOn.GPUshowScreenPic, fake::address("GPUshowScreenPic"));
    EXPECT_EQ(handedOn.GPUdisplayText, fake::address("GPUdisplayText"));
    // An optional entry that the pad library lacks is handed on as null.
    EXPECT_EQ(handedOn.PADsetSensitive, nullptr);
    // Plugin and BIOS paths are the directory and the file name joined as they stand, so the
    // directory setting must bring its own slash. The memory card paths are passed on unchanged.
    EXPECT_EQ(field(handedOn.gpuPath, 256), "/plugins/gpu.so");
    EXPECT_EQ(field(handedOn.spuPath, 256), "/plugins/spu.so");
    EXPECT_EQ(field(handedOn.cdrPath, 256), "/plugins/cdr.so");
    EXPECT_EQ(field(handedOn.mcd1Path, 256), "memcards/one.mcr");
    EXPECT_EQ(field(handedOn.mcd2Path, 256), "memcards/two.mcr");
    EXPECT_EQ(field(handedOn.biosPath, 256), "/bios/scph1001.bin");
    // The open failed: network play is off, nothing more was asked.
    EXPECT_EQ(emuConfig.netEnabled, 0);
    EXPECT_EQ(queries, 0);

    // A short label is zero-padded; the GPU's default text entry is handed on.
    std::snprintf(CdromLabel, sizeof CdromLabel, "ABC");
    // This helper resets all tables, so the network library has to be bound again afterwards.
    ASSERT_EQ(bind(gpuKind(), {"GPUdisplayText"}), 0);
    fake::missing.clear();
    fake::real = {{"NETsetInfo", addressOf(&keepInfo)}, {"NETopen", addressOf(&refuseOpen)}};
    ASSERT_EQ(bindNet("fake"), 0);
    std::memset(&handedOn, 0x77, sizeof handedOn);
    // Network play was switched off by the failed open above, yet the record is still handed over.
    netStart(nullptr);
    // The explicit length of 9 makes the comparison include the six zero bytes after ABC; a plain
    // string literal would end at the first of them.
    EXPECT_EQ(std::string(handedOn.cdromLabel, 9), std::string("ABC\0\0\0\0\0\0", 9));
    EXPECT_EQ(handedOn.GPUdisplayText, addressOf(&pluginsDefaultGPUdisplayText));
}

}  // namespace
