/*
 * Runs guest programs on the emulator core inside the test process and reads their outcome
 * straight from emulated RAM. Construction fills the configuration, then starts the core, then the
 * plugins; loading a program resets the CPU first, and running it advances in bounded steps until
 * the guest marks its result block done or the cycles run out. Configuration, CPU state, RAM,
 * console text and the working directory are process-wide, so two machines cannot be used side by
 * side.
 */
#include "machine.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bus/memory.h"
#include "core/cpu.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "system/boot.h"

namespace {

// Outlives the machine that filled it: the text stays readable until the next TestMachine is
// constructed.
std::string console;

void captureConsole(const char* text) { console += text; }

std::string withSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

int testBackend()
{
    const char* cpu = std::getenv("KIVO_TEST_CPU");
    return cpu && std::strcmp(cpu, "0") == 0 ? 0 : 1;
}

std::string guestProgram(const char* name) { return std::string(KIVO_GUEST_DIR) + "/" + name + ".exe"; }

std::string testTempDir(const char* name)
{
    namespace fs = std::filesystem;
    // The process id keeps parallel test runs apart, but reusing a name within one process wipes
    // the earlier directory.
    fs::path dir = fs::temp_directory_path() / ("kivo-test-" + std::to_string(getpid()) + "-" + name);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    return dir.string();
}

TestMachine::TestMachine(const MachineConfig& config)
{
    console.clear();
    messagesSetConsoleSink(config.console ? captureConsole : nullptr);
    messagesSetPump(nullptr);
    dataDir_ = config.dataDir.empty() ? testTempDir("machine") : config.dataDir;
    if (chdir(dataDir_.c_str()) != 0) return;

    std::memset(&emuConfig, 0, sizeof emuConfig);
    configSetText(emuConfig.Bios, config.bios.empty() ? "HLE" : config.bios.c_str());
    configSetText(emuConfig.PluginsDir, withSlash(config.pluginDir).c_str());
    configSetText(emuConfig.Gpu, config.gpu.c_str());
    configSetText(emuConfig.Spu, config.spu.c_str());
    configSetText(emuConfig.Cdr, config.cdr.c_str());
    configSetText(emuConfig.Pad1, config.pad1.c_str());
    configSetText(emuConfig.Pad2, config.pad2.c_str());
    configSetText(emuConfig.Net, "Disabled");
    configSetText(emuConfig.Mcd1, (dataDir_ + "/card1.mcr").c_str());
    configSetText(emuConfig.Mcd2, (dataDir_ + "/card2.mcr").c_str());
    emuConfig.Cpu = testBackend();
    emuConfig.PsxOut = config.console ? 1 : 0;
    // Runs after the defaults so it can override them, and before the core and plugins start.
    if (config.adjust) config.adjust(emuConfig);
    std::snprintf(programDir, sizeof programDir, "%s", withSlash(dataDir_).c_str());

    if (cpuInit() != 0) return;
    if (config.plugins) {
        if (pluginsLoad() != 0) return;
        pluginsLoaded_ = true;
        if (!config.cdImage.empty() && cdrLib.CDRsetImagePath) cdrLib.CDRsetImagePath(config.cdImage.c_str());
        pluginsOpen(nullptr);
    }
    cpuClearStop();
    cpuReset();
    ok_ = true;
}

TestMachine::~TestMachine()
{
    // Plugins close while the core still exists and are released only after it has shut down.
    if (pluginsLoaded_) pluginsClose();
    cpuShutdown();
    if (pluginsLoaded_) pluginsRelease();
    messagesSetConsoleSink(nullptr);
}

void TestMachine::reset()
{
    cpuClearStop();
    cpuReset();
}

bool TestMachine::loadExe(const std::string& path)
{
    reset();
    const std::string file = path.find('/') == std::string::npos ? guestProgram(path.c_str()) : path;
    if (!fileExists(file.c_str())) return false;
    return bootLoadExe(file.c_str()) == 1;
}

bool TestMachine::runUntilDone(uint32_t maxCycles)
{
    constexpr uint32_t kSlice = 1'000'000;
    const uint32_t start = cpuState.cycle;
    // Unsigned subtraction survives counter wrap: from 0xFFFFFFF0 to 0x10 is 32 cycles. The limit
    // is checked between slices, so 2,500,000 allows three full slices.
    while (cpuState.cycle - start < maxCycles) {
        const uint32_t before = cpuState.cycle;
        cpuClearStop();
        cpuStopAfter(kSlice);
        currentBackend->run();
        // A slice that adds no cycles would otherwise repeat forever.
        if (result().done || cpuState.cycle == before) break;
    }
    cpuClearStop();
    return result().done;
}

void TestMachine::runCycles(uint32_t cycles)
{
    cpuClearStop();
    cpuStopAfter(cycles);
    if (cycles) currentBackend->run();
    cpuClearStop();
}

GuestResult TestMachine::result() const
{
    GuestResult r;
    // The mask turns the guest address into a RAM offset: 0x801F0000 becomes 0x1F0000.
    const uint8_t* block = ram + (KT_RESULT_ADDR & 0x1FFFFF);
    if (memLoad32(block) != KT_MAGIC) return r;
    r.present = true;
    r.done = memLoad32(block + 4) == KT_DONE;
    r.checks = memLoad32(block + 8);
    r.failures = memLoad32(block + 12);
    r.exitCode = memLoad32(block + 16);
    const uint32_t length = memLoad32(block + 20);
    // The guest supplies the length, so it is capped: 36 + 4060 ends at 4096, where the values
    // begin.
    r.log.assign(reinterpret_cast<const char*>(block + KT_LOG_OFFSET), length < KT_LOG_SIZE ? length : KT_LOG_SIZE);
    return r;
}

uint32_t TestMachine::value(uint32_t i) const
{
    return i < KT_VALUES ? memLoad32(ram + (KT_RESULT_ADDR & 0x1FFFFF) + KT_VALUES_OFFSET + 4 * i) : 0;
}

const std::string& TestMachine::consoleText() const { return console; }
