/* Plays the disc's second track as CD audio: turns the SPU's CD input on at
   full volume, asks the drive where track 2 starts and sends Play with the
   track. The sound is checked from the recorded output. */
#include "cd_driver.h"

int main(void)
{
    cop0_set_status(cop0_status() & ~1u);
    cd_init();
    IO16(SPU_BASE + 0x180) = 0x3FFF;   /* main volume */
    IO16(SPU_BASE + 0x182) = 0x3FFF;
    IO16(SPU_BASE + 0x1B0) = 0x7FFF;   /* CD input volume */
    IO16(SPU_BASE + 0x1B2) = 0x7FFF;
    IO16(SPU_BASE + 0x1AA) = 0xC001;   /* on, unmuted, CD input */

    uint8_t track = 0x02;
    kt_expect_eq("GetTD", (uint32_t)cd_command(0x14, &track, 1), 3);
    kt_expect_eq("GetTD gives minute and second", (uint32_t)cd_response_count, 3);
    uint8_t minute = cd_response[1], second = cd_response[2];
    kt_expect_eq("Play", (uint32_t)cd_command(0x03, &track, 1), 3);
    printf("cdrom_play %s from %x:%x\n", KT->failures ? "FAILED" : "playing", minute, second);
    return 0;
}
