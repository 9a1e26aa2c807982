/* A program's own exception vector at 0x80000080: it runs on every
   interrupt, with the built-in BIOS as with a BIOS image. With the built-in
   BIOS, a vector that goes on to the kernel's handler (entry 6 of the C
   table) gets the kernel's interrupt work too, also after the handler's
   first words were rewritten the way games patch them. */
#include "test.h"

extern const uint32_t own_vector[], own_vector_end[], chaining_vector[], chaining_vector_end[];
extern volatile uint32_t own_calls, chained_calls, kernel_handler;

#define WAIT_LIMIT 20000000
#define VECTOR ((volatile uint32_t *)0x80000080)

static volatile int vblank_events;
static void vblank(void) { vblank_events++; }

static void install(const uint32_t *from, const uint32_t *to)
{
    for (int i = 0; from + i < to; i++) VECTOR[i] = from[i];
}

static int wait_for(volatile uint32_t *counter, uint32_t target)
{
    for (int i = 0; i < WAIT_LIMIT; i++)
        if (*counter >= target) return 1;
    return 0;
}

static void interrupts(int on)
{
    uint32_t s = cop0_status();
    cop0_set_status(on ? s | 0x401 : s & ~0x401u);
}

static void check_own_vector(void)
{
    install(own_vector, own_vector_end);
    IO32(I_STAT) = 0;
    IO32(I_MASK) = IRQ_VBLANK;
    interrupts(1);
    kt_expect(wait_for(&own_calls, 3), "the program's vector runs (%d calls)", own_calls);
    interrupts(0);
}

/* The kernel's handler begins with the 1995 kernel's first words; a game
   that writes them there again changes nothing. */
static const uint32_t first_words[14] = {0x00000000, 0x00000000, 0x241A0100, 0x8F5A0008, 0x00000000,
                                         0x8F5A0000, 0x00000000, 0x235A0008, 0xAF410004, 0xAF420008,
                                         0xAF43000C, 0xAF5F007C, 0x40026800, 0x00000000};

static void check_chaining_vector(void)
{
    const uint32_t *c0 = bios_GetC0Table();
    kernel_handler = c0[6];
    kt_expect_eq("the kernel's handler", kernel_handler, 0xC80);
    volatile uint32_t *handler = (volatile uint32_t *)(0x80000000u | kernel_handler);
    for (int i = 0; i < 14; i++) handler[i] = first_words[i];

    uint32_t h = bios_OpenEvent(0xF2000003, 0x0002, 0x1000, vblank);
    bios_EnableEvent(h);
    install(chaining_vector, chaining_vector_end);
    bios_StartRCnt(3);
    volatile uint32_t a = 0x1234, b = 0x5678;
    ExitCriticalSection();
    kt_expect(wait_for(&chained_calls, 3), "the chaining vector runs (%d calls)", chained_calls);
    for (int i = 0; i < WAIT_LIMIT && vblank_events < 3; i++) {}
    EnterCriticalSection();
    kt_expect(vblank_events >= 3, "the kernel delivers the vertical blank after it (%d)", vblank_events);
    kt_expect(a == 0x1234 && b == 0x5678, "the program's values survive");
    /* System calls go through the program's vector as well. */
    uint32_t before = chained_calls;
    kt_expect_eq("EnterCriticalSection through the vector", (uint32_t)EnterCriticalSection(), 0);
    kt_expect_eq("counted", chained_calls, before + 1);
    bios_DisableEvent(h);
    bios_CloseEvent(h);
}

int main(void)
{
    check_own_vector();
    /* The built-in BIOS's call entry holds its hook instruction. */
    if (*(volatile uint32_t *)0x800000B0 == 0xEC000002) check_chaining_vector();
    return 0;
}
