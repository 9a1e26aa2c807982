/* Plays the disc's second track as CD audio: turns the SPU's CD input on at
   full volume, asks the drive where track 2 starts and sends Setloc and
   Play. The sound is checked from the recorded output. */
#include "cd_driver.h"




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
    uint8_t start[3] = {cd_response[1], cd_response[2], cd_response[3]};
    kt_expect_eq("Setloc", (uint32_t)cd_command(0x02, start, 3), 3);
    kt_expect_eq("Play", (uint32_t)cd_command(0x03, 0, 0), 3);
    printf("cdrom_play %s from %x:%x:%x\n", KT->failures ? "FAILED" : "playing", start[0], start[1], start[2]);
    return 0;
}
