// How control enters generated code and passes from block to block: the
// stubs at the start of the code buffer and the tails that go straight on
// to the next block when it is compiled and nothing asks the execute loop
// to look (a stop request, a pause, a nested run).
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/emu_config.h"
#include "recompiler/ia32_gen.h"

const uint8_t* ia32EnterStub = nullptr;
const uint8_t* ia32EventsStub = nullptr;
const uint8_t* ia32NextStub = nullptr;
const uint8_t* ia32LinkStub = nullptr;
const uint8_t* ia32LookupStub = nullptr;

namespace {

// The host calls it as a cdecl routine of one argument, with its return
// address on a 16-byte boundary's last word: eight bytes more put the
// block's own stack on the boundary.
void emitEnterStub()
{
    ia32MovRStack(EAX, 4);
    ia32AluRI(ALU_SUB, ESP, 8);
    ia32CallR(EAX);
    ia32AluRI(ALU_ADD, ESP, 8);
    ia32Ret();
}

// Nothing is due when the root counters' next update, the device events, a
// pending enabled interrupt and the console output hooks all have nothing
// to do: the common taken branch returns at once. Otherwise cpuTestEvents
// runs with the caller's return address, as if called itself.
void emitEventsStub()
{
    uint8_t* due[4];
    ia32MovRM(EAX, ia32Field(cpuState.cycle));
    ia32AluRM(ALU_SUB, EAX, ia32Addr(&timerNextStart));
    ia32AluRM(ALU_CMP, EAX, ia32Addr(&timerNextDelta));
    due[0] = ia32Jcc32(COND_AE, 0);
    ia32AluMI(ALU_CMP, ia32Field(cpuState.pending), 0);
    due[1] = ia32Jcc32(COND_NE, 0);
    ia32MovRM(EAX, ia32Addr(IoBlock + IO_ISTAT));
    ia32AluRM(ALU_AND, EAX, ia32Addr(IoBlock + IO_IMASK));
    due[2] = ia32Jcc32(COND_NE, 0);
    ia32AluMI(ALU_CMP, ia32Addr(&emuConfig.PsxOut), 0);
    uint8_t* quiet = ia32Jcc8(COND_E, 0);
    ia32AluMI(ALU_CMP, ia32Addr(&emuConfig.Hle), 0);
    due[3] = ia32Jcc32(COND_E, 0);
    ia32PatchRel8(quiet);
    ia32Ret();
    for (uint8_t* field : due) ia32PatchRel32(field);
    ia32JmpTo(reinterpret_cast<const uint8_t*>(ia32Routine(&cpuTestEvents)));
}

void emitNextStub()
{
    ia32Call(ia32Routine(&recNextBlock));
    ia32TestRR(EAX, EAX);
    uint8_t* go = ia32Jcc8(COND_NE, 0);
    ia32Ret();
    ia32PatchRel8(go);
    ia32JmpR(EAX);
}

// recNextBlock's tests without the call, for a block already compiled.
void emitLinkStub()
{
    ia32TestRR(EAX, EAX);
    ia32JccTo(COND_E, ia32NextStub);
    ia32CmpM8I(ia32Addr(&recLinking), 0);
    ia32JccTo(COND_E, ia32NextStub);
    ia32CmpM8I(ia32Addr(const_cast<const bool*>(&cpuStopRequested)), 0);
    ia32JccTo(COND_NE, ia32NextStub);
    ia32CmpM8I(ia32Addr(&cpuStopArmed), 0);
    uint8_t* unarmed = ia32Jcc8(COND_E, 0);
    ia32MovRM(ECX, ia32Field(cpuState.cycle));
    ia32AluRM(ALU_SUB, ECX, ia32Addr(&cpuStopCycle));
    ia32JccTo(COND_NS, ia32NextStub);
    ia32PatchRel8(unarmed);
    ia32AluMI(ALU_CMP, ia32Addr(&runState), 0);
    ia32JccTo(COND_E, ia32NextStub);
    ia32MovM8I(ia32Addr(&recCodeChanged), 0);
    ia32JmpR(EAX);
}

// The entry of pc through the page table, taken only when its block was
// compiled for pc itself (not for a mirror of it).
void emitLookupStub()
{
    const uint32_t pc = ia32Field(cpuState.pc);
    ia32MovRM(EAX, pc);
    ia32MovRR(ECX, EAX);
    ia32ShiftRI(SHIFT_SHR, ECX, 16);
    ia32MovRI(EDX, ia32Addr(recPageTable));
    ia32MovRIndexed(EDX, EDX, ECX, 2);
    ia32TestRR(EDX, EDX);
    ia32JccTo(COND_E, ia32NextStub);
    ia32AluRI(ALU_AND, EAX, 0xFFFC);
    ia32AluRR(ALU_ADD, EDX, EAX);
    ia32MovRR(ECX, EDX);
    ia32AluRI(ALU_ADD, ECX, REC_PC_TABLE_OFFSET);
    ia32MovRB(ECX, ECX);
    ia32AluRM(ALU_CMP, ECX, pc);
    ia32JccTo(COND_NE, ia32NextStub);
    ia32MovRB(EAX, EDX);
    ia32JmpTo(ia32LinkStub);
}

}  // namespace

void ia32EmitStubs()
{
    ia32EnterStub = ia32Output();
    emitEnterStub();
    ia32EventsStub = ia32Output();
    emitEventsStub();
    ia32NextStub = ia32Output();
    emitNextStub();
    ia32LinkStub = ia32Output();
    emitLinkStub();
    ia32LookupStub = ia32Output();
    emitLookupStub();
}

void ia32PopAndGoOn(uint32_t pc)
{
    if (recCompile.stackBytes) ia32AluRI(ALU_ADD, ESP, recCompile.stackBytes);
    uint32_t* entry = recBlockEntry(pc);
    if (!entry) {
        ia32JmpTo(ia32NextStub);
        return;
    }
    // pc may have moved since it was stored (an interrupt taken by the
    // event check); a block a mirror of pc compiled holds the mirror's
    // addresses.
    ia32AluMI(ALU_CMP, ia32Field(cpuState.pc), pc);
    ia32JccTo(COND_NE, ia32NextStub);
    ia32AluMI(ALU_CMP, ia32Addr(&recBlockPc(entry)), pc);
    ia32JccTo(COND_NE, ia32NextStub);
    ia32MovRM(EAX, ia32Addr(entry));
    ia32JmpTo(ia32LinkStub);
}

void ia32PopAndLookUp()
{
    if (recCompile.stackBytes) ia32AluRI(ALU_ADD, ESP, recCompile.stackBytes);
    ia32JmpTo(ia32LookupStub);
}
