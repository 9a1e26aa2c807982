/*
 * Holds a working copy of the settings while the dialog is open: the constructor reads emuConfig,
 * setChecked changes only the copy, and OK writes it back, saves it and opens or closes the
 * console. The first OK or Cancel closes the dialog for good.
 */
#include "frontend/cpu_dialog.h"

#include "core/cpu.h"
#include "core/emu_config.h"
#include "frontend/console.h"
#include "frontend/settings.h"

// Row i belongs to boxes_[i], so the length here and the bounds of the loops must agree.
const CpuDialog::Check CpuDialog::kChecks[11] = {
    {1007, "Disable Xa Decoding", &EmuConfig::Xa},
    {1008, "Sio Irq Always Enabled", &EmuConfig::Sio},
    {1009, "Black && White Movies", &EmuConfig::Mdec},
    {1012, "Disable Misc Quick Keys (F5-F8)", &EmuConfig::QKeys},
    {1013, "Disable Cd audio", &EmuConfig::Cdda},
    {1010, "Autodetect", &EmuConfig::PsxAuto},
    {1015, "Enable Interpreter Cpu", &EmuConfig::Cpu},
    {1014, "Enable Console Output", &EmuConfig::PsxOut},
    {1016, "Spu Irq Always Enabled", &EmuConfig::SpuIrq},
    {1022, "Parasite Eve 2, Vandal Hearts 1/2 Fix", &EmuConfig::RCntFix},
    {1023, "InuYasha Sengoku Battle Fix", &EmuConfig::VSyncWA},
};

CpuDialog::CpuDialog()
{
    for (int i = 0; i < 11; i++) boxes_[i] = emuConfig.*kChecks[i].field != 0;
    systemType_ = emuConfig.PsxType ? 1 : 0;
}

bool CpuDialog::checked(int id) const
{
    for (int i = 0; i < 11; i++)
        if (kChecks[i].id == id) return boxes_[i];
    return false;
}

void CpuDialog::setChecked(int id, bool on)
{
    for (int i = 0; i < 11; i++)
        if (kChecks[i].id == id) boxes_[i] = on;
}

void CpuDialog::command(int id)
{
    if (closed_ || (id != OK && id != CANCEL)) return;
    closed_ = true;
    if (id == CANCEL) return;
    emuConfig.PsxType = systemType_;
    const int32_t cpu = emuConfig.Cpu;
    for (int i = 0; i < 11; i++) emuConfig.*kChecks[i].field = boxes_[i] ? 1 : 0;
    // The backend is switched only when the Cpu setting changed, and after the new value is in
    // place. If that fails, the settings are not saved.
    if (emuConfig.Cpu != cpu && cpuSwitchBackend() != 0) {
        fatal_ = true;
        return;
    }
    settingsSave();
    if (emuConfig.PsxOut) consoleOpen();
    else consoleClose();
}
