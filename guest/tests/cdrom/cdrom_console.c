/* The CD-ROM controller's answers as the console gives them, on a licensed
   European data disc with two CD audio tracks after the data track: first
   answers tens of thousands of cycles after the command, INT5 with an error
   code for commands the drive lacks and for GetlocL before any header was
   read, GetID's licence answer, Getloc after seeks, a seek past the end
   failing, the status bits while seeking, reading and playing, Play with a
   track, its reports and the auto-pause where the next track's pause
   begins; Getstat after reset
   with the motor on, and interrupt bit 2 raised only for a cause the
   enable register lets through. Interrupts stay off; needs no BIOS. */
#include "cd_driver.h"

static int expect_answer(const char *what, int cause, const uint8_t *bytes, int count)
{
    int ok = cd_response_count == count;
    for (int i = 0; ok && i < count; i++) ok = cd_response[i] == bytes[i];
    kt_expect(ok, "%s: cause %d, %d bytes %x %x %x %x %x %x %x %x", what, cause, cd_response_count, cd_response[0],
              cd_response[1], cd_response[2], cd_response[3], cd_response[4], cd_response[5], cd_response[6],
              cd_response[7]);
    return ok;
}

/* A command and its first answer, acknowledged: the cause. */
static int ask(uint8_t command, const uint8_t *parameters, int count)
{
    cd_send(command, parameters, count);
    int cause = cd_wait();
    cd_acknowledge();
    return cause;
}

static uint8_t getstat(void)
{
    ask(0x01, 0, 0);
    return cd_response[0];
}

static void setloc(uint8_t m, uint8_t s, uint8_t f)
{
    uint8_t msf[3] = {m, s, f};
    kt_expect_eq("Setloc", (uint32_t)ask(0x02, msf, 3), 3);
}

static void setmode(uint8_t mode) { kt_expect_eq("Setmode", (uint32_t)ask(0x0E, &mode, 1), 3); }

/* The second answer of the command before: its cause, acknowledged. */
static int second(void)
{
    int cause = cd_wait();
    cd_acknowledge();
    return cause;
}

/* Interrupt bit 2 rises only when the cause (INT3 here) shares a bit with
   the enable register; a cause that waits rises as the enable opens. */
static void check_enable(void)
{
    static const struct {
        uint8_t enable;
        int raised;
    } cases[] = {{0x00, 0}, {0x18, 0}, {0x04, 0}, {0x01, 1}, {0x02, 1}, {0x1F, 1}};
    for (unsigned c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        IO8(CD_PORT(0)) = 1;
        IO8(CD_PORT(2)) = cases[c].enable;
        IO32(I_STAT) = ~IRQ_CDROM;
        cd_send(0x01, 0, 0);
        IO8(CD_PORT(0)) = 1;
        uint32_t i = 0;
        while (!(IO8(CD_PORT(3)) & 7) && i < CD_TIMEOUT) i++;
        for (volatile int wait = 0; wait < 1000; wait++) {}
        kt_expect_eq("the cause is there to poll", IO8(CD_PORT(3)) & 7, 3);
        kt_expect_eq("interrupt bit 2 for the enable", (IO32(I_STAT) & IRQ_CDROM) != 0, (uint32_t)cases[c].raised);
        IO8(CD_PORT(2)) = 0x1F;
        kt_expect((IO32(I_STAT) & IRQ_CDROM) != 0, "the waiting cause rises as the enable opens");
        cd_wait();
        cd_acknowledge();
    }
}

/* Getstat's first answer, timed with root counter 2 at the system clock / 8. */
static void check_timing(void)
{
    IO16(TIMER_MODE(2)) = 0x0200;
    uint32_t total = 0;
    for (int i = 0; i < 8; i++) {
        uint16_t start = IO16(TIMER_COUNT(2));
        cd_send(0x01, 0, 0);
        while (!(IO32(I_STAT) & IRQ_CDROM)) {}
        uint16_t end = IO16(TIMER_COUNT(2));
        cd_wait();
        cd_acknowledge();
        total += (uint16_t)(end - start) * 8u;
    }
    KT->values[0] = total / 8;
    /* The console's range: 19 059 to 201 051 cycles, about 46 000 on average. */
    kt_expect(total / 8 >= 19059 && total / 8 <= 201051, "Getstat answers after %u cycles", total / 8);
}

static void check_refusals(void)
{
    uint8_t stat = getstat() & 0x02;
    const uint8_t invalid[2] = {(uint8_t)(stat | 0x01), 0x40};
    static const uint8_t unknown[] = {0x00, 0x17, 0x1F, 0x40, 0x60, 0xFF};
    for (unsigned i = 0; i < sizeof unknown; i++) {
        int cause = ask(unknown[i], 0, 0);
        kt_expect_eq("cause of an unknown command", (uint32_t)cause, 5);
        expect_answer("unknown command", cause, invalid, 2);
    }
    uint8_t two[2] = {0x00, 0x02};
    int cause = ask(0x02, two, 2);
    const uint8_t count[2] = {(uint8_t)(stat | 0x01), 0x20};
    kt_expect_eq("cause of Setloc with two parameters", (uint32_t)cause, 5);
    expect_answer("Setloc with two parameters", cause, count, 2);
    uint8_t bad[3] = {0x00, 0x60, 0x00};
    cause = ask(0x02, bad, 3);
    const uint8_t parameter[2] = {(uint8_t)(stat | 0x01), 0x10};
    kt_expect_eq("cause of Setloc 00:60:00", (uint32_t)cause, 5);
    expect_answer("Setloc 00:60:00", cause, parameter, 2);

    cause = ask(0x10, 0, 0);
    kt_expect_eq("GetlocL before any header was read", (uint32_t)cause, 5);
    kt_expect(cd_response_count == 2 && (cd_response[0] & 0x01) && cd_response[1] == 0x80, "GetlocL refusal %x %x",
              cd_response[0], cd_response[1]);
}

static void check_id(void)
{
    kt_expect_eq("GetID first answer", (uint32_t)ask(0x1A, 0, 0), 3);
    int cause = second();
    kt_expect_eq("GetID second answer", (uint32_t)cause, 2);
    const uint8_t licensed[8] = {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'E'};
    expect_answer("GetID of a licensed European disc", cause, licensed, 8);
}

static void check_seeks(void)
{
    setloc(0x00, 0x02, 0x16);
    kt_expect_eq("SeekL", (uint32_t)ask(0x15, 0, 0), 3);
    kt_expect_eq("status while seeking", getstat(), 0x42);
    kt_expect_eq("SeekL second answer", (uint32_t)second(), 2);
    kt_expect_eq("status after the seek", getstat(), 0x02);
    kt_expect_eq("GetlocL after SeekL", (uint32_t)ask(0x10, 0, 0), 3);
    kt_expect(cd_response_count == 8 && cd_response[0] == 0x00 && cd_response[1] == 0x02 && cd_response[2] == 0x16 &&
                  cd_response[3] == 0x02,
              "GetlocL after SeekL 00:02:16: %x %x %x %x", cd_response[0], cd_response[1], cd_response[2], cd_response[3]);

    setloc(0x00, 0x02, 0x30);
    kt_expect_eq("SeekP", (uint32_t)ask(0x16, 0, 0), 3);
    kt_expect_eq("SeekP second answer", (uint32_t)second(), 2);
    kt_expect_eq("GetlocP after SeekP", (uint32_t)ask(0x11, 0, 0), 3);
    const uint8_t q[8] = {0x01, 0x01, 0x00, 0x00, 0x30, 0x00, 0x02, 0x30};
    expect_answer("GetlocP after SeekP 00:02:30", 3, q, 8);

    /* 74:30:00 lies far past the lead-out of this short disc. */
    setloc(0x74, 0x30, 0x00);
    kt_expect_eq("SeekL past the end, first answer", (uint32_t)ask(0x15, 0, 0), 3);
    int cause = second();
    kt_expect_eq("SeekL past the end fails", (uint32_t)cause, 5);
    const uint8_t failed[2] = {0x04, 0x04};
    expect_answer("seek error", cause, failed, 2);
    kt_expect_eq("GetlocL after the failed seek", (uint32_t)ask(0x10, 0, 0), 5);
    kt_expect_eq("GetlocP after the failed seek", (uint32_t)ask(0x11, 0, 0), 5);
}

static void check_reading(void)
{
    setmode(0x80);
    setloc(0x00, 0x02, 0x20);
    kt_expect_eq("ReadN", (uint32_t)ask(0x06, 0, 0), 3);
    kt_expect_eq("status while ReadN seeks", getstat(), 0x42);
    kt_expect_eq("a sector", (uint32_t)second(), 1);
    kt_expect_eq("status while reading", getstat(), 0x22);
    kt_expect_eq("Pause", (uint32_t)ask(0x09, 0, 0), 3);
    kt_expect_eq("Pause's first answer still reading", cd_response[0], 0x22);
    int cause;
    do cause = second();
    while (cause == 1);
    kt_expect_eq("Pause's second answer", (uint32_t)cause, 2);
    kt_expect_eq("status after the pause", getstat(), 0x02);
    kt_expect_eq("GetlocL after reading", (uint32_t)ask(0x10, 0, 0), 3);
}

/* Plays a track at double speed with reports and auto-pause until INT4;
   the number of reports, checking each. */
static int play_track(uint8_t track)
{
    kt_expect_eq("Play with a track", (uint32_t)ask(0x03, &track, 1), 3);
    int reports = 0, relative = 0, absolute = 0;
    for (;;) {
        int cause = cd_wait();
        cd_acknowledge();
        if (cause != 1) {
            kt_expect_eq("the end of the track", (uint32_t)cause, 4);
            kt_expect_eq("status at the end", cd_response[0], 0x02);
            break;
        }
        reports++;
        kt_expect(cd_response_count == 8 && cd_response[0] == 0x82 && cd_response[1] == track && cd_response[2] == 0x01,
                  "report %x %x %x", cd_response[0], cd_response[1], cd_response[2]);
        if (cd_response[4] & 0x80) relative++;
        else absolute++;
        if (reports == 3) kt_expect_eq("status while playing", getstat(), 0x82);
    }
    kt_expect(relative > 0 && absolute > 0, "reports of both kinds: %d relative, %d absolute", relative, absolute);
    return reports;
}

static void check_play(void)
{
    uint8_t t3 = 0x03;
    kt_expect_eq("GetTD 3", (uint32_t)ask(0x14, &t3, 1), 3);
    kt_expect_eq("GetTD answers minute and second", (uint32_t)cd_response_count, 3);
    uint32_t second3 = (uint32_t)(cd_response[2] >> 4) * 10 + (cd_response[2] & 15);

    setmode(0x86);   /* double speed, reports, auto-pause */
    int reports = play_track(0x02);
    kt_expect(reports > 4, "track 2 gave %d reports", reports);
    kt_expect_eq("GetlocP at the end of track 2", (uint32_t)ask(0x11, 0, 0), 3);
    kt_expect_eq("paused in track 2", cd_response[0], 0x02);
    /* Sub-channel Q names track 3 from its 2-second pause on: the drive
       pauses where that pause begins. */
    uint32_t paused = (uint32_t)(cd_response[6] >> 4) * 10 + (cd_response[6] & 15);
    kt_expect(paused + 2 == second3 || paused + 3 == second3,
              "paused at second %u, track 3's pause begins 2 s before second %u", paused, second3);

    reports = play_track(0x03);
    kt_expect(reports > 4, "track 3 gave %d reports", reports);
    kt_expect_eq("GetlocP at the end of the disc", (uint32_t)ask(0x11, 0, 0), 3);
    kt_expect_eq("paused in track 3", cd_response[0], 0x03);
}

int main(void)
{
    cop0_set_status(cop0_status() & ~1u);
    cd_init();
    kt_expect_eq("Getstat after reset, a disc in the drive", getstat(), 0x02);
    check_enable();
    check_timing();
    check_refusals();
    check_id();
    check_seeks();
    check_reading();
    check_play();
    return 0;
}
