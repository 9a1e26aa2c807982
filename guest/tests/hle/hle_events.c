/* BIOS events, the interrupt work of the kernel and the system calls:
   user events opened, enabled, delivered, tested and waited for;
   vertical-blank and root-counter events firing at their interrupts;
   interrupt chains built with SysEnqIntRP (func1 at +8, func2 at +4, the
   next element at +0); HookEntryInt; critical sections and what
   EnterCriticalSection answers. */
#include "test.h"

int bios_setjmp(void *buf) __attribute__((returns_twice));

extern void counting_handler(void);
extern void leaving_handler(void);
extern void skipped_handler(void);
extern volatile uint32_t handler_calls, leaving_calls, skipped_calls;
extern uint32_t interrupted_registers(volatile uint32_t *counter, uint32_t target);

#define WAIT_LIMIT 20000000

static volatile int callback_calls;
static volatile int vblank_calls;

static void callback(void) { callback_calls++; }
static void vblank(void) { vblank_calls++; }

/* Spins until *counter reaches target; 0 when it never does. */
static int wait_for(volatile int *counter, int target)
{
    for (int i = 0; i < WAIT_LIMIT; i++)
        if (*counter >= target) return 1;
    return 0;
}

static int wait_word(volatile uint32_t *counter, uint32_t target)
{
    for (int i = 0; i < WAIT_LIMIT; i++)
        if (*counter >= target) return 1;
    return 0;
}

static void check_critical_sections(void)
{
    EnterCriticalSection();
    kt_expect_eq("entered", cop0_status() & 0x401, 0);
    ExitCriticalSection();
    kt_expect_eq("left", cop0_status() & 0x401, 0x401);
    kt_expect_eq("entering answers that interrupts were on", (uint32_t)EnterCriticalSection(), 1);
    kt_expect_eq("and then that they were off", (uint32_t)EnterCriticalSection(), 0);
    /* The usual pattern puts back what it found. */
    int old = EnterCriticalSection();
    if (old) ExitCriticalSection();
    kt_expect_eq("still off", cop0_status() & 0x401, 0);
}

static void check_user_events(void)
{
    uint32_t h = bios_OpenEvent(0xF3000001, 0x0004, 0x2000, 0);
    kt_expect_eq("handle", h, 0x0261);
    bios_DeliverEvent(0xF3000001, 0x0004);
    kt_expect_eq("not enabled: not delivered", (uint32_t)bios_TestEvent(h), 0);
    kt_expect_eq("EnableEvent", (uint32_t)bios_EnableEvent(h), 1);
    bios_DeliverEvent(0xF3000001, 0x0004);
    kt_expect_eq("TestEvent once", (uint32_t)bios_TestEvent(h), 1);
    kt_expect_eq("then not", (uint32_t)bios_TestEvent(h), 0);
    bios_DeliverEvent(0xF3000001, 0x0004);
    bios_UnDeliverEvent(0xF3000001, 0x0004);
    kt_expect_eq("undelivered", (uint32_t)bios_TestEvent(h), 0);
    kt_expect_eq("DisableEvent", (uint32_t)bios_DisableEvent(h), 1);
    bios_DeliverEvent(0xF3000001, 0x0004);
    kt_expect_eq("disabled", (uint32_t)bios_TestEvent(h), 0);
    kt_expect_eq("CloseEvent", (uint32_t)bios_CloseEvent(h), 1);

    uint32_t c = bios_OpenEvent(0xF3000002, 0x0004, 0x1000, callback);
    bios_EnableEvent(c);
    bios_DeliverEvent(0xF3000002, 0x0004);
    bios_DeliverEvent(0xF3000002, 0x0004);
    kt_expect_eq("callback events run their handler", (uint32_t)callback_calls, 2);
    bios_CloseEvent(c);
}

static void check_vblank_event(void)
{
    uint32_t h = bios_OpenEvent(0xF2000003, 0x0002, 0x1000, vblank);
    kt_expect_eq("vblank handle", h, 0x0143);
    bios_EnableEvent(h);
    bios_StartRCnt(3);
    ExitCriticalSection();
    kt_expect(wait_for(&vblank_calls, 3), "the vblank handler runs (%d calls)", vblank_calls);
    EnterCriticalSection();
    bios_DisableEvent(h);
    bios_CloseEvent(h);

    /* WaitEvent returns once the vertical blank has come. */
    uint32_t w = bios_OpenEvent(0xF2000003, 0x0002, 0x2000, 0);
    bios_EnableEvent(w);
    ExitCriticalSection();
    kt_expect_eq("WaitEvent", (uint32_t)bios_WaitEvent(w), 1);
    kt_expect_eq("the wait took the delivery", (uint32_t)bios_TestEvent(w), 0);
    EnterCriticalSection();
    bios_DisableEvent(w);
    kt_expect_eq("WaitEvent on a disabled event", (uint32_t)bios_WaitEvent(w), 0);
    bios_CloseEvent(w);
    bios_StopRCnt(3);
}

static void check_counter_event(void)
{
    bios_SetRCnt(0xF2000002, 0x4000, 0x1000);
    uint32_t h = bios_OpenEvent(0xF2000002, 0x0002, 0x2000, 0);
    bios_EnableEvent(h);
    bios_StartRCnt(0xF2000002);
    ExitCriticalSection();
    int hits = 0;
    for (int i = 0; i < WAIT_LIMIT && hits < 3; i++)
        if (bios_TestEvent(h)) hits++;
    /* The counter starts again at its target (a reading may come just
       before the counter's next update), not at 0xFFFF. */
    int beyond = 0;
    for (int i = 0; i < 20000; i++)
        if ((uint32_t)bios_GetRCnt(0xF2000002) > 0x6000) beyond++;
    EnterCriticalSection();
    kt_expect_eq("counter 2 events", (uint32_t)hits, 3);
    kt_expect_eq("readings beyond the target", (uint32_t)beyond, 0);
    bios_StopRCnt(2);
    bios_CloseEvent(h);
    kt_expect(bios_GetRCnt(7) == 0, "counter 3 reads 0");
}

static uint32_t record0[4], record1[4], record1b[4], record3[4];
static volatile uint32_t func2_argument, quiet_calls;

static int answering(void) { return 0x77; }
static void taking(uint32_t answer) { func2_argument = answer; }
static int quiet(void) { quiet_calls++; return 0; }
static void never(uint32_t answer) { func2_argument = answer + 0x1000; }

static void check_interrupt_handlers(void)
{
    record0[2] = (uint32_t)counting_handler;
    record0[1] = 0;
    kt_expect_eq("SysEnqIntRP", (uint32_t)bios_SysEnqIntRP(0, record0), 0);
    bios_StartRCnt(3);
    ExitCriticalSection();
    kt_expect(wait_word(&handler_calls, 2), "the handler runs");
    /* The handler changes every register it may; the interrupted code sees
       none of it. */
    kt_expect_eq("registers changed by interrupts", interrupted_registers(&handler_calls, handler_calls + 3), 0);
    EnterCriticalSection();
    bios_SysDeqIntRP(0, record0);

    /* Two elements in one chain: both run, and func2 runs only after a
       func1 that answered, with the answer. */
    record1[2] = (uint32_t)answering;
    record1[1] = (uint32_t)taking;
    record1b[2] = (uint32_t)quiet;
    record1b[1] = (uint32_t)never;
    bios_SysEnqIntRP(1, record1);
    bios_SysEnqIntRP(1, record1b);
    kt_expect_eq("the new element leads to the old", record1b[0], (uint32_t)record1);
    ExitCriticalSection();
    kt_expect(wait_word(&quiet_calls, 2), "the chain's first element runs");
    EnterCriticalSection();
    kt_expect_eq("func2 gets func1's answer", func2_argument, 0x77);
    bios_SysDeqIntRP(1, record1);
    bios_SysDeqIntRP(1, record1b);
    uint32_t calls = handler_calls;
    ExitCriticalSection();
    for (volatile int i = 0; i < 2000000; i++) {}
    EnterCriticalSection();
    kt_expect_eq("removed", handler_calls, calls);

    /* A handler that leaves with ReturnFromException skips the later ones
       and the program carries on with its registers. */
    record0[2] = (uint32_t)leaving_handler;
    record3[2] = (uint32_t)skipped_handler;
    bios_SysEnqIntRP(0, record0);
    bios_SysEnqIntRP(3, record3);
    volatile uint32_t a = 0x1234, b = 0x5678;
    ExitCriticalSection();
    int ok = wait_word(&leaving_calls, 3);
    EnterCriticalSection();
    kt_expect(ok, "ReturnFromException handler runs");
    kt_expect_eq("later handlers are skipped", skipped_calls, 0);
    kt_expect(a == 0x1234 && b == 0x5678, "the program's values survive");
    bios_SysDeqIntRP(0, record0);
    bios_SysDeqIntRP(3, record3);
}

static uint32_t jump_buffer[12];

static void check_hook_entry_int(void)
{
    volatile int arrivals = 0;
    if (bios_setjmp(jump_buffer) == 0) {
        bios_HookEntryInt(jump_buffer);
        bios_StartRCnt(3);
        ExitCriticalSection();
        for (volatile int i = 0; i < WAIT_LIMIT; i++) {}
        kt_expect(0, "no interrupt came back through the jump buffer");
        return;
    }
    arrivals++;
    /* Here through the interrupt, with the status still pushed. */
    kt_expect_eq("interrupts are off in the entry", cop0_status() & 1, 0);
    bios_ResetEntryInt();
    __asm__ volatile("rfe");
    EnterCriticalSection();
    kt_expect_eq("arrived once", (uint32_t)arrivals, 1);
}

int main(void)
{
    check_critical_sections();
    check_user_events();
    check_vblank_event();
    check_counter_event();
    check_interrupt_handlers();
    check_hook_entry_int();
    bios_StopRCnt(3);
    return 0;
}
