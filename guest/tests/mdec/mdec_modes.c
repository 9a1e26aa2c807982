/* The MDEC as the console has it: the status register after reset and
   through a command, quantisation tables and decoding fed through the data
   port, the 4- and 8-bit monochrome depths with single 8x8 blocks, output
   read from the port and by DMA channel 1, and a colour macroblock that
   the port gives as four 8x8 blocks, and DMA held until the control
   register enables its requests. Needs no BIOS. */
#include "test.h"

#define BUSY 0x01000000u
#define TIMEOUT 1000000u

static uint32_t stream[64] __attribute__((aligned(4)));
static uint32_t out[192] __attribute__((aligned(4)));
static uint32_t port[192];

static uint32_t status(void) { return IO32(MDEC_CTRL); }

static int wait_output(void)
{
    for (uint32_t i = 0; i < TIMEOUT; i++)
        if (!(status() & 0x80000000u)) return 1;
    kt_log("no output, status 0x%08x", status());
    return 0;
}

static int wait_channel(int ch)
{
    for (uint32_t i = 0; i < TIMEOUT; i++)
        if (!(IO32(DMA_CHCR(ch)) & BUSY)) return 1;
    kt_log("channel %d stays busy", ch);
    return 0;
}

/* Run-length halfwords into the stream, padded with end codes to 32 words. */
static uint32_t fill(const uint16_t *halves, int count)
{
    uint16_t *h = (uint16_t *)stream;
    for (int i = 0; i < 64; i++) h[i] = i < count ? halves[i] : 0xFE00;
    return 32;
}

/* Sends a command and its words through the data port. */
static void send(uint32_t command, const uint32_t *words, uint32_t count)
{
    IO32(MDEC_DATA) = command;
    for (uint32_t i = 0; i < count; i++) IO32(MDEC_DATA) = words[i];
}

static void read_port(uint32_t *to, uint32_t words)
{
    for (uint32_t i = 0; i < words; i++) {
        if (!wait_output()) return;
        to[i] = IO32(MDEC_DATA);
    }
}

/* A decode by DMA: the stream in on channel 0, words out on channel 1. */
static void decode_dma(uint32_t command, uint32_t out_words)
{
    IO32(MDEC_DATA) = command | 32;
    IO32(DMA_MADR(0)) = (uint32_t)stream;
    IO32(DMA_BCR(0)) = 0x00010020u;
    IO32(DMA_CHCR(0)) = 0x01000201u;
    IO32(DMA_MADR(1)) = (uint32_t)out;
    IO32(DMA_BCR(1)) = 0x00010000u | out_words;
    IO32(DMA_CHCR(1)) = 0x01000200u;
    wait_channel(1);
    wait_channel(0);
}

/* One block: scale 8, DC 3 and three AC terms, a gradient. */
static const uint16_t gradient[] = {0x2003, 0x0040, 0x03C0, 0x0820, 0xFE00};

static void check_reset(void)
{
    IO32(MDEC_CTRL) = 0x80000000u;
    kt_expect_eq("status after reset", status(), 0x80040000u);
    IO32(MDEC_CTRL) = 0x60000000u;
    kt_expect_eq("status with requests on, idle", status(), 0x80040000u);
}

static void load_tables(void)
{
    uint32_t tables[32];
    for (int i = 0; i < 32; i++) tables[i] = 0x01010101u;
    tables[0] = 0x01010108u;   /* luminance DC factor 8 */
    IO32(MDEC_DATA) = 0x40000001u;
    kt_expect_eq("status expecting the tables", status(), 0xB004001Fu);
    for (int i = 0; i < 32; i++) IO32(MDEC_DATA) = tables[i];
    kt_expect_eq("status after the tables", status(), 0x8004FFFFu);

    uint32_t scale[32];
    for (int i = 0; i < 32; i++) scale[i] = 0x5A825A82u;
    send(0x60000000u, scale, 32);
    kt_expect_eq("status after the scale table", status(), 0x8004FFFFu);
}

/* The channels wait for their request enables, as the console holds them:
   channel 0 for control bit 30, channel 1 for bit 29. */
static void check_requests(void)
{
    static const uint16_t zero[] = {0x0000, 0xFE00};
    fill(zero, 2);
    IO32(MDEC_CTRL) = 0x00000000u;
    IO32(MDEC_DATA) = 0x28000000u | 32;
    IO32(DMA_MADR(0)) = (uint32_t)stream;
    IO32(DMA_BCR(0)) = 0x00010020u;
    IO32(DMA_CHCR(0)) = 0x01000201u;
    for (volatile int i = 0; i < 20000; i++) {}
    kt_expect(IO32(DMA_CHCR(0)) & BUSY, "channel 0 waits without its request enable");
    kt_expect_eq("no input word taken", status() & 0xFFFF, 31);
    IO32(MDEC_CTRL) = 0x40000000u;
    wait_channel(0);
    if (!wait_output()) return;
    kt_expect(!(status() & 0x08000000u), "no output request without bit 29: 0x%08x", status());
    out[0] = 0;
    IO32(DMA_MADR(1)) = (uint32_t)out;
    IO32(DMA_BCR(1)) = 0x00010010u;
    IO32(DMA_CHCR(1)) = 0x01000200u;
    for (volatile int i = 0; i < 20000; i++) {}
    kt_expect(IO32(DMA_CHCR(1)) & BUSY, "channel 1 waits without its request enable");
    IO32(MDEC_CTRL) = 0x60000000u;
    wait_channel(1);
    kt_expect_eq("the block once the output moves", out[0], 0x80808080u);
}

/* A mid-grey block (all coefficients 0) through the port in each
   monochrome form: unsigned 8-bit 0x80, 4-bit 8, signed 0. */
static void check_grey(void)
{
    static const uint16_t zero[] = {0x0000, 0xFE00};
    static const struct {
        uint32_t command, words, value;
    } cases[] = {
        {0x28000000u, 16, 0x80808080u},
        {0x20000000u, 8, 0x88888888u},
        {0x2C000000u, 16, 0x00000000u},
        {0x24000000u, 8, 0x00000000u},
    };
    for (unsigned c = 0; c < sizeof cases / sizeof cases[0]; c++) {
        uint32_t n = fill(zero, 2);
        IO32(MDEC_DATA) = cases[c].command | n;
        uint32_t expect_status = 0xB0040000u | ((cases[c].command >> 25 & 0x0F) << 23) | (n - 1);
        kt_expect_eq("status after a decode command", status(), expect_status);
        IO32(MDEC_DATA) = stream[0];
        kt_expect_eq("status counts a word down", status() & 0xFFFF, n - 2);
        for (uint32_t i = 1; i < n; i++) IO32(MDEC_DATA) = stream[i];
        read_port(port, cases[c].words);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < cases[c].words; i++) wrong += port[i] != cases[c].value;
        kt_expect(wrong == 0, "grey block, command 0x%08x: %u words differ, first 0x%08x", cases[c].command, wrong, port[0]);
        kt_expect_eq("status idle after the block", status(), 0x8004FFFFu | ((cases[c].command >> 25 & 0x0F) << 23));
    }
}

/* The same block at 8 and at 4 bits by DMA: p4 = min(15, (p8 + 8) >> 4),
   the left pixel in the low nibble. */
static void check_depths(void)
{
    uint8_t p8[64];
    fill(gradient, 5);
    decode_dma(0x28000000u, 16);
    memcpy(p8, out, 64);
    decode_dma(0x20000000u, 8);
    const uint8_t *p4 = (const uint8_t *)out;
    uint32_t wrong = 0, levels = 0;
    for (int i = 0; i < 64; i++) {
        uint32_t want = (uint32_t)(p8[i] + 8) >> 4;
        if (want > 15) want = 15;
        if (((p4[i / 2] >> (4 * (i & 1))) & 15) != want) wrong++;
        if (i && p8[i] != p8[i - 1]) levels++;
    }
    kt_expect(wrong == 0, "%u 4-bit pixels differ from the rounded 8-bit ones", wrong);
    kt_expect(levels > 0, "the gradient block has more than one level");
    kt_expect_eq("status idle at 4 bits", status(), 0x8004FFFFu);
}

/* A colour macroblock with four different Y blocks: the port gives Y1-Y4
   one after the other, channel 1 the 16x16 picture. */
static void check_colour(void)
{
    static const uint16_t mb[] = {
        0x0000, 0xFE00, 0x0000, 0xFE00,           /* Cr, Cb */
        0x0410, 0xFE00, 0x0420, 0xFE00,           /* Y1, Y2 */
        0x0430, 0xFE00, 0x0440, 0xFE00,           /* Y3, Y4 */
    };
    uint32_t n = fill(mb, 12);
    decode_dma(0x38000000u, 128);
    send(0x38000000u | n, stream, n);
    read_port(port, 128);
    uint32_t wrong = 0;
    for (int block = 0; block < 4; block++)
        for (int row = 0; row < 8; row++)
            for (int w = 0; w < 4; w++) {
                uint32_t at = (uint32_t)(((block / 2) * 8 + row) * 16 + (block % 2) * 8) / 2 + (uint32_t)w;
                if (port[block * 32 + row * 4 + w] != out[at]) wrong++;
            }
    kt_expect(wrong == 0, "%u port words differ from the picture's blocks", wrong);
    kt_expect(out[0] != out[4], "Y1 and Y2 differ");
    kt_expect_eq("status idle at 15 bits", status(), 0x8604FFFFu);
}

int main(void)
{
    IO32(DMA_DPCR) |= 0x88;   /* channels 0 and 1 */
    check_reset();
    load_tables();
    check_requests();
    check_grey();
    check_depths();
    check_colour();
    return 0;
}
