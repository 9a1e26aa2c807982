/* GPUSTAT's ready bits and the GPU's time on the console: bit 26 (ready for
   a command) drops while a command waits for its words, while image data
   is awaited and while drawing; bit 28 (ready for a DMA block) drops only
   while drawing; bit 27 shows data waiting on GPUREAD. Transfers and lists
   take time, and DMA channel 2 completes after them. Times are counted with
   root counter 2 on the system clock / 8. */
#include "gpu_util.h"

#define CHCR_BUSY 0x01000000u
#define READY_CMD 0x04000000u
#define READY_SEND 0x08000000u
#define READY_DMA 0x10000000u

static uint32_t timer_origin;

static void timer_start(void)
{
    IO32(TIMER_MODE(2)) = 0x0200; /* system clock / 8 */
    timer_origin = IO32(TIMER_COUNT(2));
}

static uint32_t timer_cycles(void) { return 8 * ((IO32(TIMER_COUNT(2)) - timer_origin) & 0xFFFF); }

static uint32_t ready_bits(void) { return IO32(GPU_STAT) & (READY_CMD | READY_SEND | READY_DMA); }

static void dma_go(const void *address, uint32_t bcr, uint32_t chcr)
{
    __asm__ volatile("" ::: "memory");
    IO32(DMA_MADR(2)) = (uint32_t)address & 0xFFFFFF;
    IO32(DMA_BCR(2)) = bcr;
    IO32(DMA_CHCR(2)) = chcr;
}

/* Cycles until the channel completes (0 when it never did). */
static uint32_t dma_wait(void)
{
    for (int i = 0; i < 2000000; i++) {
        if (!(IO32(DMA_CHCR(2)) & CHCR_BUSY)) {
            __asm__ volatile("" ::: "memory");
            return timer_cycles();
        }
    }
    kt_expect(0, "DMA channel 2 never completed");
    return 0;
}

/* What a DrawSync-style wait does: the channel, then bit 26. */
static int draw_sync(void)
{
    dma_wait();
    for (int i = 0; i < 2000000; i++)
        if (IO32(GPU_STAT) & READY_CMD) return 1;
    return 0;
}

static void test_ready_bits(void)
{
    gt_reset();
    kt_expect_eq("idle", ready_bits(), READY_CMD | READY_DMA);

    /* A command half received: no command taken, blocks still are. */
    gpu_wait_cmd();
    gp0(0x2000001F);
    gp0(gt_vertex(0, 400));
    kt_expect_eq("triangle waiting for vertices", ready_bits(), READY_DMA);
    gp0(gt_vertex(4, 400));
    gp0(gt_vertex(0, 404));
    gpu_wait_cmd();
    kt_expect_eq("after the triangle", ready_bits(), READY_CMD | READY_DMA);

    /* A poly-line until its terminator. */
    gp0(0x48001F00);
    gp0(gt_vertex(0, 410));
    gp0(gt_vertex(8, 410));
    gp0(gt_vertex(8, 418));
    kt_expect_eq("poly-line going on", ready_bits() & READY_CMD, 0);
    gp0(0x55555555);
    gpu_wait_cmd();
    kt_expect_eq("poly-line ended", ready_bits(), READY_CMD | READY_DMA);

    /* Image data awaited: blocks are taken, commands are not. */
    GT(0xA0000000, gt_vertex(0, 420), 0x00010002);
    kt_expect_eq("upload waiting for data", ready_bits(), READY_DMA);
    gp0(0x7FFF7FFF);
    gpu_wait_cmd();
    kt_expect_eq("upload done", ready_bits(), READY_CMD | READY_DMA);

    /* A read: bit 27 until the last word is taken. */
    GT(0xC0000000, gt_vertex(0, 420), 0x00010002);
    gpu_wait_cmd();
    kt_expect_eq("read waiting", ready_bits(), READY_CMD | READY_SEND | READY_DMA);
    kt_expect_eq("read word", IO32(GPU_DATA), 0x7FFF7FFF);
    kt_expect_eq("read taken", ready_bits(), READY_CMD | READY_DMA);

    /* A large fill keeps the GPU drawing: neither bit until it is done,
       then both come back. */
    GT(0x02000000, gt_vertex(0, 0), 0x01000400);
    kt_expect_eq("filling", ready_bits(), 0);
    int polls = 0;
    while (!(IO32(GPU_STAT) & READY_CMD) && polls < 1000000) polls++;
    kt_expect(polls > 10 && polls < 1000000, "fill finished after %d polls", polls);
    kt_expect_eq("fill done", ready_bits(), READY_CMD | READY_DMA);
}

static uint32_t image[2048];

/* Timer units a DMA upload of a 64-wide image of some words takes. */
static uint32_t upload_time(uint32_t words)
{
    GT(0xA0000000, gt_vertex(0, 256), (words / 32) << 16 | 0x40);
    gp1(0x04000002);
    timer_start();
    dma_go(image, (words / 16) << 16 | 16, 0x01000201);
    kt_expect_eq("upload by DMA in progress", IO32(DMA_CHCR(2)) & CHCR_BUSY, CHCR_BUSY);
    const uint32_t t = dma_wait();
    gpu_wait_cmd();
    return t;
}

/* The channel completes after the GPU has taken the data: time grows with
   the words (a 2048-word upload takes about 3600 cycles on the console, a
   256-word one some 450 plus the start), and reading VRAM back at about
   60 MB/s is slower than writing it. Root counter units are compared with
   each other only. */
static void test_dma_times(void)
{
    for (int i = 0; i < 2048; i++) image[i] = 0x00010001u * (uint32_t)(i & 0x7FFF);
    gt_reset();
    const uint32_t small = upload_time(256), large = upload_time(2048);
    kt_expect(small > 0 && large >= 6 * small && large <= 9 * small, "uploads of 256 and 2048 words took %u and %u",
              small, large);
    gt_expect_pixel("uploaded pixel (63,63)", 63, 319, 2047);

    static uint32_t back[2048];
    GT(0xC0000000, gt_vertex(0, 256), 0x00400040);
    gp1(0x04000003);
    timer_start();
    dma_go(back, 0x00800010, 0x01000200);
    const uint32_t download = dma_wait();
    kt_expect(download > large && download < 2 * large, "2048-word read took %u, the upload %u", download, large);
    __asm__ volatile("" ::: "memory");
    int same = 1;
    for (int i = 0; i < 2048; i++) same = same && back[i] == image[i];
    kt_expect(same, "VRAM read back by DMA differs");
    gp1(0x04000000);
}

/* Two pictures uploaded by DMA, the way a LoadImage does it (header by the
   CPU, a remainder of less than 16 words by the CPU, whole blocks by DMA),
   then a DrawSync-style wait and sprites drawn from them. */
static uint32_t picture_a[16 * 16 / 2], picture_b[10 * 5 / 2];

static void load_image(int x, int y, int w, int h, const uint32_t *words)
{
    const int n = (w * h + 1) / 2;
    gpu_wait_cmd();
    GT(0xA0000000, gt_vertex(x, y), (uint32_t)h << 16 | (uint32_t)w);
    const int rest = n % 16;
    for (int i = 0; i < rest; i++) gp0(words[i]);
    if (n / 16) {
        gp1(0x04000002);
        dma_go(words + rest, (uint32_t)(n / 16) << 16 | 16, 0x01000201);
        dma_wait();
    }
}

static void test_textures_by_dma(void)
{
    gt_reset();
    for (int i = 0; i < 16 * 16 / 2; i++) picture_a[i] = 0x001F001Fu;   /* red */
    for (int i = 0; i < 10 * 5 / 2; i++) picture_b[i] = 0x03E003E0u;    /* green */
    load_image(512, 0, 16, 16, picture_a);
    load_image(528, 0, 10, 5, picture_b);
    kt_expect(draw_sync(), "DrawSync after two uploads never ended");
    gp1(0x04000000);
    /* 15-bit page at x 512; sprites at (0, 440) from (0,0) and (16,0). */
    GT(0xE1000108);
    GT(0x65808080, gt_vertex(0, 440), 0x0000, 0x00020002);
    GT(0x65808080, gt_vertex(8, 440), 0x0010, 0x00020002);
    const uint16_t expected[4] = {0x001F, 0x001F, 0x03E0, 0x03E0};
    gt_expect_region("sprites from DMA textures", 0, 440, 2, 1, expected);
    gt_expect_region("second sprite", 8, 441, 2, 1, expected + 2);
}

/* A list of 32 full-size rectangles: the console needs several frames'
   worth of milliseconds for it, the channel stays busy meanwhile, and the
   last rectangle is on top at the end. */
static struct {
    uint32_t header;
    uint32_t words[3];
} rects[32];

static void test_long_list(void)
{
    gt_reset();
    for (int i = 0; i < 32; i++) {
        rects[i].header = 3u << 24 | (i == 31 ? 0xFFFFFF : ((uint32_t)&rects[i + 1] & 0xFFFFFF));
        rects[i].words[0] = 0x60000000u | (uint32_t)i;
        rects[i].words[1] = gt_vertex(0, 0);
        rects[i].words[2] = 0x01FF03FF;
    }
    gp1(0x04000002);
    timer_start();
    dma_go(rects, 0, 0x01000401);
    kt_expect_eq("list in progress", IO32(DMA_CHCR(2)) & CHCR_BUSY, CHCR_BUSY);
    kt_expect_eq("GPU busy with the list", ready_bits() & (READY_CMD | READY_DMA), 0);
    int polls = 0;
    while ((IO32(DMA_CHCR(2)) & CHCR_BUSY) && polls < 10000000) polls++;
    kt_expect_eq("list complete", IO32(DMA_CHCR(2)) & CHCR_BUSY, 0);
    kt_expect(polls > 1000, "a list of 32 full-VRAM rectangles ended after %d polls", polls);
    gpu_wait_cmd();
    gt_expect_pixel("last rectangle on top", 1000, 500, 31 >> 3);
    gp1(0x04000000);
}

int main(void)
{
    IO32(DMA_DPCR) |= 0x00000800;
    test_ready_bits();
    test_dma_times();
    test_textures_by_dma();
    test_long_list();
    return 0;
}
