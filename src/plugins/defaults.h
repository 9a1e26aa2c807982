// What the entry tables hold for optional exports a library does not have.
// Exports whose default only returns a constant use Constant<> of
// plugin_tables.h; these are the ones that do more.
#pragma once

#include <cstdint>

#include "plugins/plugin_interface.h"

// GPU: block transfers over the single-word entries, the text default and
// the save-state function over the status and data ports.
void PLUGIN_CALL pluginsDefaultGPUreadDataMem(uint32_t* words, int32_t count);
void PLUGIN_CALL pluginsDefaultGPUwriteDataMem(uint32_t* words, int32_t count);
void PLUGIN_CALL pluginsDefaultGPUdisplayText(const char* text);
PluginLong PLUGIN_CALL pluginsDefaultGPUfreeze(uint32_t type, GpuFreeze* record);

PluginLong PLUGIN_CALL pluginsDefaultCDRgetStatus(CdrStatus* status);

// SPU: the register file and transfers emulated over the older interface,
// block transfers over the single-value entries, and the save-state
// function over the register and transfer entries.
void PLUGIN_CALL pluginsDefaultSPUwriteRegister(uint32_t address, uint16_t value);
uint16_t PLUGIN_CALL pluginsDefaultSPUreadRegister(uint32_t address);
void PLUGIN_CALL pluginsDefaultSPUwriteDMA(uint16_t value);
uint16_t PLUGIN_CALL pluginsDefaultSPUreadDMA();
void PLUGIN_CALL pluginsDefaultSPUwriteDMAMem(uint16_t* halfwords, int32_t count);
void PLUGIN_CALL pluginsDefaultSPUreadDMAMem(uint16_t* halfwords, int32_t count);
PluginLong PLUGIN_CALL pluginsDefaultSPUfreeze(uint32_t type, SpuFreeze* record);

// The register emulation's state, cleared whenever an SPU library is bound.
extern uint16_t spuRegisterImage[256];
extern uint32_t spuTransferAddress;
void pluginsResetSpuEmulation();

// The size of the default SPU save-state record.
constexpr uint32_t SPU_DEFAULT_FREEZE_SIZE = 0x88230;

// Pads: the reply of a library that only reports PADreadPort1/2; the first
// port's start-poll carries the movie.
uint8_t PLUGIN_CALL pluginsDefaultPad1StartPoll(int32_t port);
uint8_t PLUGIN_CALL pluginsDefaultPad2StartPoll(int32_t port);
uint8_t PLUGIN_CALL pluginsDefaultPADpoll(uint8_t value);
