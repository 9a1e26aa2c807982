/* DMA channel 2 and 6 with the GPU on the console: image blocks in both
   directions, an ordering table cleared by channel 6 and drawn as a linked
   list, lists ending on any address with bit 23, and a list that loops. */
#include "gpu_util.h"

#define CHCR_BUSY 0x01000000u

static void dma_wait(int channel)
{
    for (int i = 0; i < 1000000 && (IO32(DMA_CHCR(channel)) & CHCR_BUSY); i++) {}
    kt_expect(!(IO32(DMA_CHCR(channel)) & CHCR_BUSY), "DMA channel %d still busy", channel);
}

static void dma_begin(int channel, const void *address, uint32_t bcr, uint32_t chcr)
{
    /* Packets and tables must be in RAM before the channel reads them. */
    __asm__ volatile("" ::: "memory");
    IO32(DMA_MADR(channel)) = (uint32_t)address & 0xFFFFFF;
    IO32(DMA_BCR(channel)) = bcr;
    IO32(DMA_CHCR(channel)) = chcr;
}

static void dma_start(int channel, const void *address, uint32_t bcr, uint32_t chcr)
{
    dma_begin(channel, address, bcr, chcr);
    dma_wait(channel);
    __asm__ volatile("" ::: "memory");
}

static uint32_t pixels_out[64];
static uint32_t pixels_in[64];

static void test_blocks(void)
{
    /* 8 x 8 pixels = 32 words, two blocks of 16, RAM to VRAM and back. */
    for (int i = 0; i < 32; i++) pixels_out[i] = (uint32_t)(2 * i + 1) << 16 | (uint32_t)(2 * i);
    GT(0xA0000000, 0x01000100, 0x00080008);
    gp1(0x04000002);
    dma_start(2, pixels_out, 0x00020010, 0x01000201);
    kt_expect_eq("pixel (263,256) from DMA", gt_pixel(263, 256), 7);
    kt_expect_eq("pixel (256,263) from DMA", gt_pixel(256, 263), 56);

    GT(0xC0000000, 0x01000100, 0x00080008);
    gp1(0x04000003);
    kt_expect_eq("data request with direction 3", IO32(GPU_STAT) & 0x02000000u, 0x02000000u);
    dma_start(2, pixels_in, 0x00020010, 0x01000200);
    int same = 1;
    for (int i = 0; i < 32; i++) same = same && pixels_in[i] == pixels_out[i];
    kt_expect(same, "VRAM read back by DMA differs");
    kt_expect_eq("read finished", IO32(GPU_STAT) & 0x08000000u, 0);
}

#define OT_LENGTH 16
static uint32_t ot[OT_LENGTH];

struct Packet {
    uint32_t header;
    uint32_t words[4];
};
static struct Packet far, near;

static uint32_t link_of(const void *p) { return (uint32_t)p & 0xFFFFFF; }

/* Puts a packet of n words into ordering table entry z. */
static void insert(struct Packet *p, int n, int z)
{
    p->header = (uint32_t)n << 24 | (ot[z] & 0xFFFFFF);
    ot[z] = (ot[z] & 0xFF000000u) | link_of(p);
}

static void test_ordering_table(void)
{
    dma_start(6, &ot[OT_LENGTH - 1], OT_LENGTH, 0x11000002);
    kt_expect_eq("entry 0 ends the list", ot[0], 0x00FFFFFF);
    int chained = 1;
    for (int i = 1; i < OT_LENGTH; i++) chained = chained && ot[i] == link_of(&ot[i - 1]);
    kt_expect(chained, "ordering table entries do not point down");

    /* The list runs from the last entry down to entry 0: the far packet
       (entry 12) is drawn first, the near one (entry 3) over it. */
    far.words[0] = 0x600000FF;   /* red 16 x 8 at (0, 300) */
    far.words[1] = gt_vertex(0, 300);
    far.words[2] = 0x00080010;
    near.words[0] = 0x6000FF00;  /* green 8 x 8 at (8, 300) */
    near.words[1] = gt_vertex(8, 300);
    near.words[2] = 0x00080008;
    insert(&far, 3, 12);
    insert(&near, 3, 3);
    gp1(0x04000002);
    dma_start(2, &ot[OT_LENGTH - 1], 0, 0x01000401);
    gt_expect_pixel("far packet", 0, 300, 0x001F);
    gt_expect_pixel("near packet over the far one", 8, 300, 0x03E0);
    kt_expect_eq("ready after the list", IO32(GPU_STAT) & 0x14000000u, 0x14000000u);
}

static struct Packet lone, loop_a, loop_b;

static void test_list_ends(void)
{
    /* A next address with bit 23 set that is not 0xFFFFFF also ends the list. */
    lone.header = 3u << 24 | 0x800000;
    lone.words[0] = 0x600000FF;
    lone.words[1] = gt_vertex(0, 320);
    lone.words[2] = 0x00010001;
    dma_start(2, &lone, 0, 0x01000401);
    gt_expect_pixel("list ending with bit 23", 0, 320, 0x001F);

    /* Two nodes pointing at each other: the channel stays busy for good,
       as on the console, until CHCR = 0 stops it; the packet went once
       (additive blending would show a second pass), and the machine goes
       on. */
    GT(0xE1000020);
    loop_a.header = 3u << 24 | link_of(&loop_b);
    loop_a.words[0] = 0x6A202020;   /* semi-transparent 1 x 1, 32 per channel */
    loop_a.words[1] = gt_vertex(0, 330);
    loop_a.words[2] = 0;
    loop_b.header = link_of(&loop_a);
    dma_begin(2, &loop_a, 0, 0x01000401);
    for (volatile int i = 0; i < 20000; i++) {}
    kt_expect(IO32(DMA_CHCR(2)) & CHCR_BUSY, "a looping list keeps the channel busy");
    IO32(DMA_CHCR(2)) = 0;
    kt_expect_eq("CHCR = 0 stops it", IO32(DMA_CHCR(2)), 0);
    __asm__ volatile("" ::: "memory");
    gt_expect_pixel("looping list drew once", 0, 330, RGB15(4, 4, 4));
    GT(0xE1000000);
}

/* Packets as the GPU sees them: one stream of words, whatever the node
   boundaries. A poly-line ends on its terminator inside a packet and the
   packet's next command follows; a command cut at a node's end takes its
   remaining words from the next node (empty nodes between count for
   nothing); a gouraud poly-line goes on across nodes until the terminator
   in a colour slot. A fill at the end must execute. */
static uint32_t stream[64];

static void test_packet_boundaries(void)
{
    uint32_t *n1 = &stream[0], *n2 = &stream[16], *n3 = &stream[24], *n4 = &stream[32], *n5 = &stream[48];
    /* Node 1: a flat poly-line (0,340)-(3,340) with its terminator, then the
       first two words of a triangle. */
    n1[0] = 6u << 24 | link_of(n2);
    n1[1] = 0x4800F800;                 /* green */
    n1[2] = gt_vertex(0, 340);
    n1[3] = gt_vertex(3, 340);
    n1[4] = 0x55555555;
    n1[5] = 0x200000F8;                 /* red triangle (0,342) (4,342) (0,346) */
    n1[6] = gt_vertex(0, 342);
    /* Node 2: empty. */
    n2[0] = link_of(n3);
    /* Node 3: the triangle's last two vertices, then a gouraud poly-line
       cut after its second vertex. */
    n3[0] = 6u << 24 | link_of(n4);
    n3[1] = gt_vertex(4, 342);
    n3[2] = gt_vertex(0, 346);
    n3[3] = 0x580000F8;                 /* red (0,348) to blue (4,348) */
    n3[4] = gt_vertex(0, 348);
    n3[5] = 0x00F80000;
    n3[6] = gt_vertex(4, 348);
    /* Node 4: a third vertex, the terminator in the colour slot, a fill. */
    n4[0] = 6u << 24 | link_of(n5);
    n4[1] = 0x00F80000;
    n4[2] = gt_vertex(4, 350);
    n4[3] = 0x50005000;
    n4[4] = 0x02FFFFFF;                 /* white 16 x 1 at (16, 340) */
    n4[5] = gt_vertex(16, 340);
    n4[6] = 0x00010010;
    n5[0] = 0x00FFFFFF;
    gp1(0x04000002);
    dma_start(2, n1, 0, 0x01000401);
    gpu_wait_cmd();
    const uint16_t green[4] = {0x03E0, 0x03E0, 0x03E0, 0x03E0};
    gt_expect_region("poly-line ended inside its packet", 0, 340, 4, 1, green);
    gt_expect_pixel("nothing after the terminator", 4, 340, 0);
    const uint16_t red[4] = {0x001F, 0x001F, 0x001F, 0x001F};
    gt_expect_region("triangle across an empty node", 0, 342, 4, 1, red);
    gt_expect_pixel("gouraud poly-line across nodes, first end", 0, 348, 0x001F);
    gt_expect_pixel("gouraud poly-line across nodes, second end", 4, 348, 0x7C00);
    gt_expect_pixel("its segment in the next node", 4, 350, 0x7C00);
    gt_expect_pixel("fill after the poly-line", 31, 340, 0x7FFF);
    kt_expect_eq("idle after the list", IO32(GPU_STAT) & 0x14000000u, 0x14000000u);
}

int main(void)
{
    gt_reset();
    IO32(DMA_DPCR) |= 0x08000800;
    test_blocks();
    test_ordering_table();
    test_list_ends();
    test_packet_boundaries();
    return 0;
}
