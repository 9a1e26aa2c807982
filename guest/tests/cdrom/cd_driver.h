/* A polled driver for the CD-ROM controller's ports (interrupts off). */
#ifndef KIVO_CD_DRIVER_H
#define KIVO_CD_DRIVER_H

#include "test.h"

#define CD_TIMEOUT 20000000u

/* The response of the last answer. */
extern uint8_t cd_response[16];
extern int cd_response_count;

/* Waits for the controller's interrupt; the cause (1-5) with the response
   read, or -1 when none comes. */
int cd_wait(void);
void cd_acknowledge(void);
/* What drivers do first: every interrupt cause enabled (none is after
   reset), old causes cleared. */
void cd_init(void);
void cd_send(uint8_t command, const uint8_t *parameters, int count);
/* A command and its first answer, acknowledged; logs an unexpected cause. */
int cd_command(uint8_t command, const uint8_t *parameters, int count);

#endif
