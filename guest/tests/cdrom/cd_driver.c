/*
 * Drives the CD-ROM controller by polling I_STAT: a command is sent, its answer copied into the
 * shared cd_response, then acknowledged.
 */
#include "cd_driver.h"

uint8_t cd_response[16];
int cd_response_count;

int cd_wait(void)
{
    for (uint32_t i = 0; i < CD_TIMEOUT; i++) {
        if (!(IO32(I_STAT) & IRQ_CDROM)) continue;
        /* Writing 0 clears a bit; the other sources, written as 1, stay pending. */
        IO32(I_STAT) = ~IRQ_CDROM;
        IO8(CD_PORT(0)) = 1;
        int cause = IO8(CD_PORT(3)) & 7;
        cd_response_count = 0;
        while ((IO8(CD_PORT(0)) & 0x20) && cd_response_count < 16)
            cd_response[cd_response_count++] = IO8(CD_PORT(1));
        return cause;
    }
    /* After a timeout cd_response still holds the previous answer. */
    return -1;
}

void cd_acknowledge(void)
{
    IO8(CD_PORT(0)) = 1;
    IO8(CD_PORT(3)) = 0x07;
}

void cd_init(void)
{
    IO8(CD_PORT(0)) = 1;
    IO8(CD_PORT(2)) = 0x1F;
    IO8(CD_PORT(3)) = 0x1F;
}

void cd_send(uint8_t command, const uint8_t *parameters, int count)
{
    while (IO8(CD_PORT(0)) & 0x80) {}
    /* cd_wait and cd_acknowledge leave index 1 selected; parameters and command need index 0. */
    IO8(CD_PORT(0)) = 0;
    for (int i = 0; i < count; i++) IO8(CD_PORT(2)) = parameters[i];
    IO8(CD_PORT(1)) = command;
}

int cd_command(uint8_t command, const uint8_t *parameters, int count)
{
    cd_send(command, parameters, count);
    int cause = cd_wait();
    cd_acknowledge();
    if (cause != 3) kt_log("command 0x%x answered with cause %d", command, cause);
    return cause;
}
