#include "freeze.h"

#include <cstring>

namespace spu {

void freezeHeader(SpuFreeze& record)
{
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.name, FREEZE_NAME, sizeof record.name);
    record.version = FREEZE_VERSION;
    record.size = FREEZE_SIZE;
}

void freezeSave(const SpuState& s, SpuFreeze& record)
{
    freezeHeader(record);
    std::memcpy(record.data, &s, sizeof s);
}

bool freezeLoad(SpuState& s, const SpuFreeze& record)
{
    if (std::memcmp(record.name, FREEZE_NAME, sizeof record.name) != 0) return false;
    if (record.version != FREEZE_VERSION || record.size != FREEZE_SIZE) return false;
    std::memcpy(&s, record.data, sizeof s);
    // Whether interrupts are armed follows from SPUCNT; do not trust the file for it.
    irqControl(s.irq, reg(s, REG_SPUCNT));
    return true;
}

}  // namespace spu
