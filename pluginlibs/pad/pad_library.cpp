// The pad library's exports. One instance serves both ports: when the host
// binds the same file as PAD1 and PAD2 it gets the same handle twice, so
// init, open, close and shutdown arrive once per port and are counted. The
// library only reports state (PADreadPort1/2); the host builds the
// controller's reply bytes from it.
#include <cstdio>
#include <string>
#include <vector>

#include "config_dialog.h"
#include "library_report.h"
#include "pad_input.h"
#include "pad_mapping.h"
#include "pad_settings.h"
#include "plugin_interface.h"
#include "platform/files.h"

namespace {

using namespace kivo_pad;

struct Library {
    int inits = 0;
    int opens = 0;
    bool headless = true;
    PadSettings settings = defaultSettings();
    std::array<PortState, 2> ports;
    HostInput input;
};

Library& library()
{
    static Library lib;
    return lib;
}

std::string problemText(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& p : problems) text += std::string(SETTINGS_FILE) + " " + p + "\n";
    return text;
}

PluginLong readPort(size_t port, PadData* data)
{
    if (!data) return -1;
    Library& lib = library();
    if (lib.opens == 0 || lib.headless) {
        idlePort(lib.ports[port], *data);
        return 0;
    }
    const PortMapping& mapping = lib.settings.ports[port];
    kivo_pad::readPort(mapping, lib.input.snapshot(port, mapping.controller), lib.ports[port], *data);
    return 0;
}

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_PAD; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "Kivo pad (keyboard and game controllers)"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }
PLUGIN_CHECK_EXPORT(PSEgetLibType);
PLUGIN_CHECK_EXPORT(PSEgetLibName);
PLUGIN_CHECK_EXPORT(PSEgetLibVersion);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADinit(int32_t port)
{
    if (port != 1 && port != 2) return -1;
    Library& lib = library();
    if (lib.inits++ == 0) {
        std::vector<std::string> problems;
        lib.settings = loadSettings(SETTINGS_FILE, problems);
        if (!problems.empty()) std::fprintf(stderr, "%s", problemText(problems).c_str());
        for (size_t p = 0; p < lib.ports.size(); ++p) lib.ports[p] = PortState{lib.settings.ports[p].startAnalog, false};
    }
    return 0;
}
PLUGIN_CHECK_EXPORT(PADinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADshutdown()
{
    Library& lib = library();
    if (lib.inits > 0 && --lib.inits == 0) {
        lib.input.close();
        lib.opens = 0;
    }
    return 0;
}
PLUGIN_CHECK_EXPORT(PADshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADopen(WindowHandle window)
{
    Library& lib = library();
    if (lib.opens++ == 0) {
        // Headless runs see an idle pad and touch no input device.
        lib.headless = window == nullptr;
        if (!lib.headless && !lib.input.open())
            std::fprintf(stderr, "Kivo pad: no game controller support (%s); the keyboard still works\n",
                         SDL_GetError());
    }
    return 0;
}
PLUGIN_CHECK_EXPORT(PADopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADclose()
{
    Library& lib = library();
    if (lib.opens > 0 && --lib.opens == 0) lib.input.close();
    return 0;
}
PLUGIN_CHECK_EXPORT(PADclose);

// Bit 0: port 1, bit 1: port 2.
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADquery() { return 3; }
PLUGIN_CHECK_EXPORT(PADquery);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADreadPort1(PadData* data) { return readPort(0, data); }
PLUGIN_CHECK_EXPORT(PADreadPort1);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADreadPort2(PadData* data) { return readPort(1, data); }
PLUGIN_CHECK_EXPORT(PADreadPort2);

// Takes up the settings file as it is now and shows the mapping; when
// there is no file yet, writes one to edit. An existing file is never
// rewritten, so the user's comments and layout stay.
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADconfigure()
{
    // While the host shows windows the mapping is edited in a dialog.
    if (const int shown = configDialog(); shown <= 0) {
        std::vector<std::string> problems;
        library().settings = loadSettings(SETTINGS_FILE, problems);
        return shown;
    }
    Library& lib = library();
    std::vector<std::string> problems;
    lib.settings = loadSettings(SETTINGS_FILE, problems);
    std::string text;
    if (fileExists(SETTINGS_FILE)) {
        text = "The mapping from " + std::string(SETTINGS_FILE) + " in the data directory:\n";
    } else if (saveSettings(SETTINGS_FILE, lib.settings) == 0) {
        text = "The mapping, now in " + std::string(SETTINGS_FILE) + " in the data directory for editing:\n";
    } else {
        text = "The mapping (" + std::string(SETTINGS_FILE) + " could not be written):\n";
    }
    libraryReport("Kivo pad", problemText(problems) + text + "\n" + formatSettings(lib.settings));
    return 0;
}
PLUGIN_CHECK_EXPORT(PADconfigure);

// Fails when the settings file has lines that cannot be used.
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADtest()
{
    std::vector<std::string> problems;
    loadSettings(SETTINGS_FILE, problems);
    if (problems.empty()) return 0;
    libraryReport("Kivo pad", problemText(problems));
    return -1;
}
PLUGIN_CHECK_EXPORT(PADtest);

PLUGIN_EXPORT void PLUGIN_CALL PADabout()
{
    libraryReport("Kivo pad", "Kivo's pad library: a digital pad or a DualShock in analog mode on both ports, "
                              "driven by the keyboard and by game controllers.");
}
PLUGIN_CHECK_EXPORT(PADabout);
