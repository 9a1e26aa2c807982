/* Plays the disc's second track as CD audio: turns the SPU's CD input on at
   full volume, asks the drive where track 2 starts and sends Setloc and
   Play. The sound is checked from the recorded output. */
#include "test.h"

#define TIMEOUT 20000000u

static uint8_t response[16];
static int response_count;

static int cd_wait(void)
{
    for (uint32_t i = 0; i < TIMEOUT; i++) {
        if (!(IO32(I_STAT) & IRQ_CDROM)) continue;
        IO32(I_STAT) = ~IRQ_CDROM;
        IO8(CD_PORT(0)) = 1;
        int cause = IO8(CD_PORT(3)) & 7;
        response_count = 0;
        while ((IO8(CD_PORT(0)) & 0x20) && response_count < 16) response[response_count++] = IO8(CD_PORT(1));
        IO8(CD_PORT(3)) = 0x07;
        return cause;
    }
    return -1;
}

static int cd_command(uint8_t command, const uint8_t *parameters, int count)
{
    IO8(CD_PORT(0)) = 0;
    for (int i = 0; i < count; i++) IO8(CD_PORT(2)) = parameters[i];
    IO8(CD_PORT(1)) = command;
    return cd_wait();
}

int main(void)
{
    cop0_set_status(cop0_status() & ~1u);
    IO16(SPU_BASE + 0x180) = 0x3FFF;   /* main volume */
    IO16(SPU_BASE + 0x182) = 0x3FFF;
    IO16(SPU_BASE + 0x1B0) = 0x7FFF;   /* CD input volume */
    IO16(SPU_BASE + 0x1B2) = 0x7FFF;
    IO16(SPU_BASE + 0x1AA) = 0xC001;   /* on, unmuted, CD input */

    uint8_t track = 0x02;
    kt_expect_eq("GetTD", (uint32_t)cd_command(0x14, &track, 1), 3);
    uint8_t start[3] = {response[1], response[2], response[3]};
    kt_expect_eq("Setloc", (uint32_t)cd_command(0x02, start, 3), 3);
    kt_expect_eq("Play", (uint32_t)cd_command(0x03, 0, 0), 3);
    printf("cdrom_play %s from %x:%x:%x\n", KT->failures ? "FAILED" : "playing", start[0], start[1], start[2]);
    return 0;
}
