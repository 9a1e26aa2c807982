/* Hand-computed GTE cases, shared by the host test (tests/gte) and the guest
   program (guest/tests/gte): plain C data, included by one file on each
   side.

   A case starts from all 64 registers at 0, writes its inputs in order
   through the transfers (MTC2/LWC2 for data registers, CTC2 for control
   registers), runs its command word (none for a transfer case) and then
   expects the listed registers to read back (MFC2/SWC2, CFC2) as given.
   Every register not listed must be unchanged: for a command, from what it
   read just before the command; for a transfer case, from the raw value
   written (or 0, and 32 for LZCR). IRGB and ORGB are only compared where listed: both read
   the colour packed from IR1..IR3 as they stand. */
#ifndef KIVO_GTE_CASES_H
#define KIVO_GTE_CASES_H

#include <stdint.h>

/* Register tags: data register n is 0x40 + n, control register n 0x80 + n;
   a tag of 0 ends a list. */
enum {
    /* The enumerators count up by one, so their order is the register numbering; inserting or
       moving one shifts every tag after it. GD_OTZ, for example, comes out as 0x47, data register
       7. A VXY word holds X in its low half and Y in its high half, so 0x00800100 is X 0x100, Y
       0x80. RGB has red in its lowest byte, and its top byte passes unchanged into the colour a
       command pushes: the DPCS case starts from 0x78563412 and ends with 0x786B1A89 in RGB2. */
    GD_VXY0 = 0x40, GD_VZ0, GD_VXY1, GD_VZ1, GD_VXY2, GD_VZ2, GD_RGB, GD_OTZ,
    /* SXYP shares storage with SXY2 on reads, while a write to it pushes the screen FIFO. A case
       whose command changes SXY2 therefore has to list SXYP with the same value, or the check that
       unlisted registers are unchanged would fail on it. IR0 to IR3 read back sign-extended from
       16 bits, so a negative result is listed as, for example, 0xFFFF8000. */
    GD_IR0, GD_IR1, GD_IR2, GD_IR3, GD_SXY0, GD_SXY1, GD_SXY2, GD_SXYP,
    /* SZ0 to SZ3 and RGB0 to RGB2 are FIFOs whose newest entry has the highest number. RTPS pushes
       one depth, so 0x10, 0x20, 0x30, 0x40 becomes 0x20, 0x30, 0x40 and the new value; RTPT pushes
       three, which leaves the old SZ3 in SZ0. AVSZ3 uses SZ1 to SZ3 only: 300, 600 and 900 sum to
       1800, times 0x555 and shifted right by 12 that is 599, whatever SZ0 holds. */
    GD_SZ0, GD_SZ1, GD_SZ2, GD_SZ3, GD_RGB0, GD_RGB1, GD_RGB2, GD_RES1,
    /* Several of these have side effects. Writing IRGB spreads its three 5-bit fields over IR1 to
       IR3, each times 0x80: 0x7EAA holds 0x0A, 0x15 and 0x1F and gives 0x500, 0xA80 and 0xF80.
       Writing LZCS sets LZCR to the number of leading bits equal to the sign bit, 16 for
       0xFFFF0000. Writes to LZCR are dropped, and a written ORGB is replaced on read by the colour
       packed from IR1 to IR3. */
    GD_MAC0, GD_MAC1, GD_MAC2, GD_MAC3, GD_IRGB, GD_ORGB, GD_LZCS, GD_LZCR,
    /* Numbering restarts here because the 32 data tags stop at 0x5F. Two matrix elements share a
       word, the first named in the low half, and 0x1000 stands for 1.0. In the MVMVA case with V2,
       R11R12 = 0x08001000 is the pair (1.0, 0.5); with X 0x100, Y 0x200 and TRX 0x10, lane 1 is
       0x100 + 0x100 + 0x10 = 0x210. */
    GC_R11R12 = 0x80, GC_R13R21, GC_R22R23, GC_R31R32, GC_R33, GC_TRX, GC_TRY, GC_TRZ,
    /* The packing runs on across rows, so L13L21 carries the end of row 1 and the start of row 2,
       and L33 is left alone in its word. In the MVMVA light matrix case the first two words hold
       row 1 as (1, 2, 3); times V1 = (10, 20, 30) that is 140, or 0x8C, and adding RBK 0x1000
       gives MAC1 = 0x108C. */
    GC_L11L12, GC_L13L21, GC_L22L23, GC_L31L32, GC_L33, GC_RBK, GC_GBK, GC_BBK,
    /* LR, LG and LB are the three rows of the light colour matrix, packed in the same way, so LG1
       sits in the high half of LR3LG1. RFC, GFC and BFC are the far colour that depth cueing moves
       toward by IR0 / 0x1000. In the DPCS case red 0x12 becomes 0x120, and with RFC 0x1000 and IR0
       0x800 the result is 0x120 + 0x770 = 0x890, which is pushed as 0x89. */
    GC_LR1LR2, GC_LR3LG1, GC_LG2LG3, GC_LB1LB2, GC_LB3, GC_RFC, GC_GFC, GC_BFC,
    /* OFX and OFY have 16 fraction bits, hence the 160 << 16 in the cases. With H 256 and depth
       1024, X 100 scales to 25 and lands at 185. DQA and DQB give MAC0 and IR0: a quotient of
       0x2000 times 0x100 plus 0x10000 is 0x210000, so IR0 is 0x210. In FLAG bit 31 is derived:
       writing bits 19 to 22 and 12 leaves it clear, writing bit 13 raises it, and bits 0 to 11
       read as 0. */
    GC_OFX, GC_OFY, GC_H, GC_DQA, GC_DQB, GC_ZSF3, GC_ZSF4, GC_FLAG
};

/* Register numbers run from 0 to 31 and need only the low five bits, so this bit and the control
   bit cannot be confused with them. Testing the bit selects the kind of transfer and subtracting
   it gives the number: GD_SXYP is 0x4F, and 0x4F - 0x40 is data register 15. The value must stay
   equal to GD_VXY0, which the enum states separately. */
#define GTE_TAG_DATA    0x40
/* The same base as GC_R11R12 in the enum, so the two must change together. GC_FLAG is 0x9F, and
   0x9F - 0x80 is control register 31, the last one. */
#define GTE_TAG_CONTROL 0x80
/* The size has to leave room for the zero tag that ends a list. The longest lists here have 17
   entries, among them RTPS_EXAMPLE_OUT, which leaves seven zeroed ones. A list of exactly 24 would
   still compile but have no end mark, so a reader relying on the zero tag alone would run past the
   array. */
#define GTE_CASE_REGS   24

/* One register and a 32-bit word, used for both directions. In an input list the word is what gets
   written, in an expected list what must be read back, and the two can differ for the same
   register: 0x00018000 written to IR0 reads back as 0xFFFF8000. */
typedef struct {
    /* Unsigned because the control tags go from 0x80 to 0x9F, beyond what a signed byte holds.
       Zero is free to serve as the end mark since the lowest real tag is 0x40. */
    uint8_t reg;
    /* Expected values are full words, with the extension of narrow registers spelled out: 0x8000
       in SZ0 is listed as 0x00008000, but in VZ1 as 0xFFFF8000. */
    uint32_t value;
} GteCaseReg;

/* The table fills these fields by position, so reordering them would break each entry. Array
   elements without an initialiser become zero, which gives the shorter lists their end mark
   without writing it. */
typedef struct {
    /* States the rule the case demonstrates, so that a failing comparison can be traced to its
       entry in the table. */
    const char *name;
    /* The low six bits choose the operation, bit 19 is sf (shift results right by 12) and bit 10
       is lm (clamp negative IR1 to IR3 to 0), which some commands ignore. MVMVA also takes its
       matrix from bits 17-18, its vector from bits 15-16 and its translation from bits 13-14:
       0x4A4DC012 has 2, 3 and 2 there, meaning light colour matrix, IR vector and far colour, with
       sf set. */
    uint32_t command;                /* full coprocessor-2 word; 0: transfers only */
    /* Order matters because some writes change other registers. Writing IRGB 0x7FFF and then IR2
       0x0100 leaves IR2 at 0x0100, and IRGB reads 0x7C5F; the other way round the IRGB write would
       overwrite IR2 with 0xF80. In the same way a write to SXYP after SXY0 to SXY2 shifts all
       three. */
    GteCaseReg in[GTE_CASE_REGS];
    /* Since unlisted registers are checked as well, each register the command changes must appear
       here, even one that becomes 0. The NCLIP case that starts with FLAG at 0xFFFFFFFF lists FLAG
       as 0 for this reason. A case that expects no change gives the single entry {0, 0}, because C
       before C23 does not accept empty braces. */
    GteCaseReg out[GTE_CASE_REGS];
} GteCase;

/* Unit matrices (the zero entries are already 0). */
#define ROTATION_UNIT {GC_R11R12, 0x1000}, {GC_R22R23, 0x1000}, {GC_R33, 0x1000}
/* The diagonal elements L11, L22 and L33 each sit in the low half of their word, so a plain 0x1000
   sets them to 1.0 and clears the element sharing the word. The macro expands to bare entries
   without a trailing comma, to be spliced into a longer list. */
#define LIGHT_UNIT {GC_L11L12, 0x1000}, {GC_L22L23, 0x1000}, {GC_L33, 0x1000}
/* Together with LIGHT_UNIT this passes a normal through unchanged, so the results can be checked
   by eye. In the NCT case V0 = (0x100, 0x200, 0x300) becomes the bytes 0x10, 0x20, 0x30 after the
   shift by 4, while V1 = (0x1000, -0x10, 0x800) becomes 0xFF, 0 and 0x80 through saturation at
   both ends. */
#define LIGHT_COLOUR_UNIT {GC_LR1LR2, 0x1000}, {GC_LG2LG3, 0x1000}, {GC_LB3, 0x1000}

/* Lighting set-up shared by the NCS, NCCS and NCDS cases: unit light
   matrix, light colour rows (1, 0, 0), (0.5, 0.5, 0), (0, 0, 2), V0 =
   (0x800, 0x400, -0x100) and BK = (0x1000, 0, -0x10), so that
   u = (0x1800, 0x600, 0) with lane 3 saturated. */
#define LIGHTING_SETUP \
    LIGHT_UNIT, {GC_LR1LR2, 0x00001000}, {GC_LR3LG1, 0x08000000}, {GC_LG2LG3, 0x00000800}, \
    {GC_LB3, 0x2000}, {GC_RBK, 0x1000}, {GC_BBK, 0xFFFFFFF0}, {GD_VXY0, 0x04000800}, {GD_VZ0, 0xFF00}

/* Three normals for NCT, NCCT and NCDT with unit light and light colour
   matrices: V1's Y is negative (lane 2 saturates to 0). */
#define THREE_NORMALS \
    LIGHT_UNIT, LIGHT_COLOUR_UNIT, {GD_VXY0, 0x02000100}, {GD_VZ0, 0x300}, {GD_VXY1, 0xFFF01000}, \
    {GD_VZ1, 0x800}, {GD_VXY2, 0x00200010}, {GD_VZ2, 0x30}

/* The RTPS example: unit rotation, TR = (0, 0, 0x200), V0 = (0x100, 0x80, 0),
   H = 0x100, with the FIFOs holding earlier values. */
#define RTPS_EXAMPLE_IN \
    ROTATION_UNIT, {GC_TRZ, 0x200}, {GD_VXY0, 0x00800100}, {GC_H, 0x100}, {GD_SXY0, 0x00010001}, \
    {GD_SXY1, 0x00020002}, {GD_SXY2, 0x00030003}, {GD_SZ0, 0x10}, {GD_SZ1, 0x20}, {GD_SZ2, 0x30}, \
    {GD_SZ3, 0x40}, {GC_FLAG, 0xFFFFFFFF}
/* With unit rotation the depth is TRZ, 0x200, and H / depth is a half, so X 0x100 and Y 0x80 land
   at 0x80 and 0x40, packed as 0x00400080. The offsets are 0 and add nothing. SXY0, SXY1 and SZ0 to
   SZ2 show the older entries moved down by one. FLAG starts with all bits set and must end at 0,
   which shows that the command clears it first. Two cases share this list to show that bit 25 of
   the command word has no effect. */
#define RTPS_EXAMPLE_OUT \
    {GD_MAC1, 0x100}, {GD_MAC2, 0x80}, {GD_MAC3, 0x200}, {GD_IR1, 0x100}, {GD_IR2, 0x80}, {GD_IR3, 0x200}, \
    {GD_SZ0, 0x20}, {GD_SZ1, 0x30}, {GD_SZ2, 0x40}, {GD_SZ3, 0x200}, {GD_SXY0, 0x00020002}, \
    {GD_SXY1, 0x00030003}, {GD_SXY2, 0x00400080}, {GD_SXYP, 0x00400080}, {GD_MAC0, 0}, {GD_IR0, 0}, \
    {GC_FLAG, 0}

/* The table is static, so an including source file gets its own copy and no link conflict. Entries
   are grouped by command and independent of each other, as each starts from cleared registers.
   Some inputs are there to show what a command must not use: 0x7777 in SZ0 for AVSZ3, the vectors
   of fives and sevens in V0 and V1 for the MVMVA case that selects V2, and the set upper halves of
   H and DQA for RTPS. A new case needs its complete set of changed registers, FLAG included. */
static const GteCase gteCases[] = {
    /* ---- Transfers ---- */
    {"IR0..IR3 are sign-extended from bits 0-15", 0,
     {{GD_IR0, 0x00018000}, {GD_IR1, 0x0001FFFF}, {GD_IR2, 0x00007FFF}, {GD_IR3, 0x12348000}},
     {{GD_IR0, 0xFFFF8000}, {GD_IR1, 0xFFFFFFFF}, {GD_IR2, 0x00007FFF}, {GD_IR3, 0xFFFF8000}}},
    {"SZ0..SZ3 are zero-extended, VZ0..VZ2 sign-extended, VXY0 stored raw", 0,
     {{GD_SZ0, 0xFFFF8000}, {GD_SZ1, 0x00010001}, {GD_SZ2, 0x0001FFFF}, {GD_SZ3, 0x7FFF7FFF},
      {GD_VXY0, 0x0001FFFF}, {GD_VZ0, 0xFFFF1234}, {GD_VZ1, 0x00018000}, {GD_VZ2, 0x7FFFFFFF}},
     {{GD_SZ0, 0x8000}, {GD_SZ1, 0x0001}, {GD_SZ2, 0xFFFF}, {GD_SZ3, 0x7FFF}, {GD_VXY0, 0x0001FFFF},
      {GD_VZ0, 0x00001234}, {GD_VZ1, 0xFFFF8000}, {GD_VZ2, 0xFFFFFFFF}}},
    {"plain data registers are stored raw, OTZ zero-extended, LZCR not written", 0,
     {{GD_RGB, 0x12345678}, {GD_OTZ, 0xABCD1234}, {GD_RGB0, 0x01020304}, {GD_RES1, 0xDEADBEEF},
      {GD_MAC0, 0x80000000}, {GD_MAC3, 0xFFFFFFFF}, {GD_LZCR, 0x12345678}, {GD_SXY1, 0xFFFF8000}},
     {{GD_OTZ, 0x1234}, {GD_LZCR, 32}}},
    {"SXYP reads SXY2", 0,
     {{GD_SXY2, 0x00050006}},
     {{GD_SXYP, 0x00050006}}},
    {"SXYP pushes the screen FIFO", 0,
     {{GD_SXY0, 0x00010002}, {GD_SXY1, 0x00030004}, {GD_SXY2, 0x00050006}, {GD_SXYP, 0x00070008}},
     {{GD_SXY0, 0x00030004}, {GD_SXY1, 0x00050006}, {GD_SXY2, 0x00070008}, {GD_SXYP, 0x00070008}}},
    {"IRGB 0x7FFF expands to 0xF80 in IR1..IR3", 0,
     {{GD_IRGB, 0x7FFF}},
     {{GD_IR1, 0xF80}, {GD_IR2, 0xF80}, {GD_IR3, 0xF80}}},
    {"IRGB expands each field and reads back packed from IR1..IR3", 0,
     {{GD_IRGB, 0xABCD7EAA}},
     {{GD_IR1, 0x500}, {GD_IR2, 0xA80}, {GD_IR3, 0xF80}, {GD_IRGB, 0x7EAA}}},
    {"IRGB follows a later change of IR2", 0,
     {{GD_IRGB, 0x7FFF}, {GD_IR2, 0x0100}},
     {{GD_IR1, 0xF80}, {GD_IR3, 0xF80}, {GD_IRGB, 0x7C5F}, {GD_ORGB, 0x7C5F}}},
    {"LZCS 1 counts 31", 0, {{GD_LZCS, 0x00000001}}, {{GD_LZCR, 31}}},
    {"LZCS 0 counts 32", 0, {{GD_LZCR, 5}, {GD_LZCS, 0x00000000}}, {{GD_LZCR, 32}}},
    {"LZCS -1 counts 32", 0, {{GD_LZCS, 0xFFFFFFFF}}, {{GD_LZCR, 32}}},
    {"LZCS 0x80000000 counts 1", 0, {{GD_LZCS, 0x80000000}}, {{GD_LZCR, 1}}},
    {"LZCS 0x40000000 counts 1", 0, {{GD_LZCS, 0x40000000}}, {{GD_LZCR, 1}}},
    {"LZCS 0x0000FFFF counts 16 zeros", 0, {{GD_LZCS, 0x0000FFFF}}, {{GD_LZCR, 16}}},
    {"LZCS 0xFFFF0000 counts 16 ones", 0, {{GD_LZCS, 0xFFFF0000}}, {{GD_LZCR, 16}}},
    {"LZCS 0xFFFFFFFE counts 31 ones", 0, {{GD_LZCS, 0xFFFFFFFE}}, {{GD_LZCR, 31}}},
    {"ORGB packs IR1..IR3", 0,
     {{GD_IR1, 0x0F80}, {GD_IR2, 0}, {GD_IR3, 0x0080}},
     {{GD_ORGB, 0x041F}}},
    {"ORGB saturates each field to 0..0x1F", 0,
     {{GD_IR1, 0xFFFF}, {GD_IR2, 0x1000}, {GD_IR3, 0x0F80}},
     {{GD_IR1, 0xFFFFFFFF}, {GD_ORGB, 0x7FE0}}},
    {"a written ORGB is recomputed on read", 0,
     {{GD_ORGB, 0x1234}},
     {{GD_ORGB, 0}}},
    {"16-bit control registers read back sign-extended, FLAG drops bits 0-11", 0,
     {{GC_FLAG, 0xFFFFFFFF}, {GC_H, 0x00008000}, {GC_DQA, 0x12345678}, {GC_R33, 0x0000FFFF},
      {GC_ZSF3, 0x80000000}, {GC_ZSF4, 0x00017FFF}, {GC_L33, 0x8001}, {GC_LB3, 0x1234FFFE},
      {GC_TRX, 0x7FFFFFFF}, {GC_R11R12, 0x80008000}, {GC_DQB, 0xFFFF8000}},
     {{GC_FLAG, 0xFFFFF000}, {GC_H, 0xFFFF8000}, {GC_DQA, 0x00005678}, {GC_R33, 0xFFFFFFFF},
      {GC_ZSF3, 0}, {GC_ZSF4, 0x7FFF}, {GC_L33, 0xFFFF8001}, {GC_LB3, 0xFFFFFFFE}}},
    {"FLAG bit 31 follows the error bits only", 0,
     {{GC_FLAG, 0x00781000}},
     {{GC_FLAG, 0x00781000}}},
    {"FLAG bit 31 set by an error bit written alone", 0,
     {{GC_FLAG, 0x00002000}},
     {{GC_FLAG, 0x80002000}}},
    {"the console's read-back capture", 0,
     {{GD_VZ0, 0x7FFFFFFF}, {GD_OTZ, 0x80000000}, {GD_IRGB, 0x915E}, {GD_SXY0, 0x048DC664},
      {GD_SXY1, 0x7FFF7FFF}, {GD_SXY2, 0xEB464425}, {GD_SXYP, 0x55555555}, {GD_SZ0, 0xAA9D7FBE},
      {GD_ORGB, 0x80008000}, {GD_LZCS, 0x1ACD}, {GD_LZCR, 0x7487EDDB}, {GC_R33, 0xAAAAAAAA},
      {GC_H, 0x8057E810}, {GC_FLAG, 0xEFE14293}},
     {{GD_VZ0, 0xFFFFFFFF}, {GD_OTZ, 0}, {GD_IR1, 0xF00}, {GD_IR2, 0x500}, {GD_IR3, 0x200},
      {GD_SXY0, 0x7FFF7FFF}, {GD_SXY1, 0xEB464425}, {GD_SXY2, 0x55555555}, {GD_SXYP, 0x55555555},
      {GD_SZ0, 0x7FBE}, {GD_IRGB, 0x115E}, {GD_ORGB, 0x115E}, {GD_LZCR, 0x13}, {GC_R33, 0xFFFFAAAA},
      {GC_H, 0xFFFFE810}, {GC_FLAG, 0xEFE14000}}},

    /* ---- RTPS ---- */
    {"RTPS example", 0x4A180001, {RTPS_EXAMPLE_IN}, {RTPS_EXAMPLE_OUT}},
    {"RTPS with bit 25 clear", 0x48180001, {RTPS_EXAMPLE_IN}, {RTPS_EXAMPLE_OUT}},
    {"RTPS projects (100, 0, 0) to (185, 120)", 0x4A180001,
     {ROTATION_UNIT, {GC_TRZ, 1024}, {GC_OFX, 160 << 16}, {GC_OFY, 120 << 16}, {GC_H, 256}, {GD_VXY0, 100}},
     {{GD_MAC1, 100}, {GD_MAC3, 1024}, {GD_IR1, 100}, {GD_IR3, 1024}, {GD_SZ3, 1024}, {GD_SXY2, 0x007800B9},
      {GD_SXYP, 0x007800B9}, {GC_FLAG, 0}}},
    {"RTPS with MAC3 < 0: SZ3 0, q 0x20000", 0x4A180001,
     {ROTATION_UNIT, {GD_VXY0, 1}, {GD_VZ0, 0xFFF0}, {GC_H, 0x100}, {GC_DQA, 1}},
     {{GD_MAC1, 1}, {GD_MAC3, 0xFFFFFFF0}, {GD_IR1, 1}, {GD_IR3, 0xFFFFFFF0}, {GD_SZ3, 0}, {GD_SXY2, 2},
      {GD_SXYP, 2}, {GD_MAC0, 0x20000}, {GD_IR0, 0x20}, {GC_FLAG, 0x80060000}}},
    {"RTPS with MAC3 = 0: no depth saturation", 0x4A180001,
     {ROTATION_UNIT, {GD_VXY0, 1}, {GC_H, 0x100}, {GC_DQA, 1}},
     {{GD_MAC1, 1}, {GD_IR1, 1}, {GD_SZ3, 0}, {GD_SXY2, 2}, {GD_SXYP, 2}, {GD_MAC0, 0x20000}, {GD_IR0, 0x20},
      {GC_FLAG, 0x80020000}}},
    {"RTPS with MAC3 = 0x12345: SZ3 0xFFFF", 0x4A180001,
     {ROTATION_UNIT, {GC_TRZ, 0x12345}, {GC_H, 0x100}, {GC_DQA, 1}},
     {{GD_MAC3, 0x12345}, {GD_IR3, 0x7FFF}, {GD_SZ3, 0xFFFF}, {GD_MAC0, 0x100}, {GD_IR0, 0},
      {GC_FLAG, 0x80440000}}},
    {"RTPS division at q = 0x20000 exactly raises nothing", 0x4A180001,
     {ROTATION_UNIT, {GC_TRZ, 0x100}, {GD_VXY0, 1}, {GC_H, 0x200}, {GC_DQA, 1}},
     {{GD_MAC1, 1}, {GD_MAC3, 0x100}, {GD_IR1, 1}, {GD_IR3, 0x100}, {GD_SZ3, 0x100}, {GD_SXY2, 2},
      {GD_SXYP, 2}, {GD_MAC0, 0x20000}, {GD_IR0, 0x20}, {GC_FLAG, 0}}},
    {"RTPS division above 0x20000 is limited", 0x4A180001,
     {ROTATION_UNIT, {GC_TRZ, 0xFF}, {GD_VXY0, 1}, {GC_H, 0x200}, {GC_DQA, 1}},
     {{GD_MAC1, 1}, {GD_MAC3, 0xFF}, {GD_IR1, 1}, {GD_IR3, 0xFF}, {GD_SZ3, 0xFF}, {GD_SXY2, 2},
      {GD_SXYP, 2}, {GD_MAC0, 0x20000}, {GD_IR0, 0x20}, {GC_FLAG, 0x80020000}}},
    {"RTPS screen and IR0 saturation, MAC0 wraps", 0x4A180001,
     {ROTATION_UNIT, {GD_VXY0, 0xF0001000}, {GD_VZ0, 0x100}, {GC_H, 0x100}, {GC_DQA, 0x7FFF},
      {GC_DQB, 0x01000000}},
     {{GD_MAC1, 0x1000}, {GD_MAC2, 0xFFFFF000}, {GD_MAC3, 0x100}, {GD_IR1, 0x1000}, {GD_IR2, 0xFFFFF000},
      {GD_IR3, 0x100}, {GD_SZ3, 0x100}, {GD_SXY2, 0xFC0003FF}, {GD_SXYP, 0xFC0003FF}, {GD_MAC0, 0x80FF0000},
      {GD_IR0, 0x1000}, {GC_FLAG, 0x80007000}}},
    {"RTPS negative IR0 saturates without the summary bit", 0x4A180001,
     {ROTATION_UNIT, {GD_VZ0, 0x100}, {GC_H, 0x100}, {GC_DQA, 0x8000}},
     {{GD_MAC3, 0x100}, {GD_IR3, 0x100}, {GD_SZ3, 0x100}, {GD_MAC0, 0x80000000}, {GD_IR0, 0},
      {GC_FLAG, 0x00001000}}},
    {"RTPS reads only the low halves of H and DQA", 0x4A180001,
     {ROTATION_UNIT, {GC_TRZ, 0x200}, {GC_H, 0xFFFF0100}, {GC_DQA, 0x12340001}},
     {{GD_MAC3, 0x200}, {GD_IR3, 0x200}, {GD_SZ3, 0x200}, {GD_MAC0, 0x8000}, {GD_IR0, 8}, {GC_FLAG, 0}}},
    {"RTPS translation wraps in 32 bits without lane overflow", 0x4A180001,
     {ROTATION_UNIT, {GC_TRX, 0x7FFFFFFF}, {GD_VXY0, 0x1000}},
     {{GD_MAC1, 0x80000FFF}, {GD_IR1, 0xFFFF8000}, {GD_SXY2, 0x0000FC00}, {GD_SXYP, 0x0000FC00},
      {GC_FLAG, 0x81024000}}},

    /* ---- RTPT ---- */
    {"RTPT projects three vertices", 0x4A280030,
     {ROTATION_UNIT, {GC_TRZ, 1024}, {GC_OFX, 160 << 16}, {GC_OFY, 120 << 16}, {GC_H, 256}, {GC_DQA, 0x100},
      {GC_DQB, 0x10000}, {GD_VXY0, 0xFF9C0000}, {GD_VXY1, 100}, {GD_VXY2, 0x0064FF9C}, {GD_VZ2, 0x400},
      {GD_SZ3, 0x1234}},
     {{GD_MAC1, 0xFFFFFF9C}, {GD_MAC2, 0x64}, {GD_MAC3, 0x800}, {GD_IR1, 0xFFFFFF9C}, {GD_IR2, 0x64},
      {GD_IR3, 0x800}, {GD_SZ0, 0x1234}, {GD_SZ1, 0x400}, {GD_SZ2, 0x400}, {GD_SZ3, 0x800},
      {GD_SXY0, 0x005F00A0}, {GD_SXY1, 0x007800B9}, {GD_SXY2, 0x00840093}, {GD_SXYP, 0x00840093},
      {GD_MAC0, 0x210000}, {GD_IR0, 0x210}, {GC_FLAG, 0}}},
    {"RTPT saturates IR3 for the last vertex only", 0x4A280030,
     {ROTATION_UNIT, {GC_TRZ, 0x1000}, {GD_VZ0, 0x7FFF}, {GD_SXY0, 0x11}, {GD_SXY1, 0x22}, {GD_SXY2, 0x33}},
     {{GD_MAC3, 0x1000}, {GD_IR3, 0x1000}, {GD_SZ1, 0x8FFF}, {GD_SZ2, 0x1000}, {GD_SZ3, 0x1000},
      {GD_SXY0, 0}, {GD_SXY1, 0}, {GD_SXY2, 0}, {GD_SXYP, 0}, {GC_FLAG, 0}}},
    {"RTPT gathers FLAG over the vertices", 0x4A280030,
     {ROTATION_UNIT, {GD_VZ0, 0xFFF0}, {GD_VZ1, 0x10}, {GD_VZ2, 0x10}, {GC_DQB, 0x5000}},
     {{GD_MAC3, 0x10}, {GD_IR3, 0x10}, {GD_SZ1, 0}, {GD_SZ2, 0x10}, {GD_SZ3, 0x10}, {GD_MAC0, 0x5000},
      {GD_IR0, 5}, {GC_FLAG, 0x80060000}}},

    /* ---- MVMVA ---- */
    {"MVMVA mx 3 gives MAC = TR", 0x4A460012,
     {ROTATION_UNIT, {GD_VXY0, 0x02000100}, {GD_VZ0, 0x300}, {GC_TRX, 0x12345}, {GC_TRY, 0xFFFFFFFB},
      {GC_TRZ, 0x7FFF}},
     {{GD_MAC1, 0x12345}, {GD_MAC2, 0xFFFFFFFB}, {GD_MAC3, 0x7FFF}, {GD_IR1, 0x7FFF}, {GD_IR2, 0xFFFFFFFB},
      {GD_IR3, 0x7FFF}, {GC_FLAG, 0x81000000}}},
    {"MVMVA TRX overflow in 64 bits", 0x4A400012,
     {ROTATION_UNIT, {GC_TRX, 0x7FFFFFFF}, {GD_VXY0, 1}},
     {{GD_MAC1, 0x80000FFF}, {GD_IR1, 0xFFFF8000}, {GC_FLAG, 0x85000000}}},
    {"MVMVA lane 2 positive and lane 3 negative overflow", 0x4A480012,
     {ROTATION_UNIT, {GC_TRY, 0x7FFFFFFF}, {GC_TRZ, 0x80000000}, {GD_VXY0, 0x10000000}, {GD_VZ0, 0xF000}},
     {{GD_MAC2, 0x80000FFF}, {GD_MAC3, 0x7FFFF000}, {GD_IR2, 0xFFFF8000}, {GD_IR3, 0x7FFF},
      {GC_FLAG, 0x8AC00000}}},
    {"MVMVA lane 1 negative and lane 3 positive overflow", 0x4A480012,
     {ROTATION_UNIT, {GC_TRX, 0x80000000}, {GC_TRZ, 0x7FFFFFFF}, {GD_VXY0, 0xF000}, {GD_VZ0, 0x1000}},
     {{GD_MAC1, 0x7FFFF000}, {GD_MAC3, 0x80000FFF}, {GD_IR1, 0x7FFF}, {GD_IR3, 0xFFFF8000},
      {GC_FLAG, 0xA1400000}}},
    {"MVMVA light matrix, V1, BK unscaled, lm", 0x4A42A412,
     {{GC_L11L12, 0x00020001}, {GC_L13L21, 0x00040003}, {GC_L22L23, 0x00060005}, {GC_L31L32, 0xFFF7FFF8},
      {GC_L33, 0xFFF6}, {GD_VXY1, 0x0014000A}, {GD_VZ1, 0x1E}, {GC_RBK, 0x1000}, {GC_GBK, 0xFFFFFE00},
      {GC_BBK, 0x100}},
     {{GD_MAC1, 0x108C}, {GD_MAC2, 0xFFFFFF40}, {GD_MAC3, 0xFFFFFED0}, {GD_IR1, 0x108C}, {GD_IR2, 0},
      {GD_IR3, 0}, {GC_FLAG, 0x80C00000}}},
    {"MVMVA light colour matrix, IR vector, FC, sf", 0x4A4DC012,
     {{GC_LR1LR2, 0x1000}, {GC_LG2LG3, 0x800}, {GC_LB3, 0xF000}, {GD_IR1, 0x100}, {GD_IR2, 0x200},
      {GD_IR3, 0x300}, {GC_RFC, 0x10}, {GC_GFC, 0x20}, {GC_BFC, 0x30}},
     {{GD_MAC1, 0x110}, {GD_MAC2, 0x120}, {GD_MAC3, 0xFFFFFD30}, {GD_IR1, 0x110}, {GD_IR2, 0x120},
      {GD_IR3, 0xFFFFFD30}, {GC_FLAG, 0}}},
    {"MVMVA rotation, V2, TR, sf, lm", 0x4A090412,
     {{GC_R11R12, 0x08001000}, {GC_R22R23, 0x1000}, {GC_R33, 0x2000}, {GD_VXY0, 0x00050005}, {GD_VZ0, 5},
      {GD_VXY1, 0x00070007}, {GD_VZ1, 7}, {GD_VXY2, 0x02000100}, {GD_VZ2, 0x300}, {GC_TRX, 0x10}, {GC_TRY, 0x20},
      {GC_TRZ, 0xFFFFF000}},
     {{GD_MAC1, 0x210}, {GD_MAC2, 0x220}, {GD_MAC3, 0xFFFFF600}, {GD_IR1, 0x210}, {GD_IR2, 0x220}, {GD_IR3, 0},
      {GC_FLAG, 0x00400000}}},
    {"MVMVA row sum wraps in 32 bits before widening", 0x4A406012,
     {{GC_R11R12, 0x80008000}, {GC_R13R21, 0x00008000}, {GD_VXY0, 0x80008000}, {GD_VZ0, 0x8000}},
     {{GD_MAC1, 0xC0000000}, {GD_IR1, 0xFFFF8000}, {GC_FLAG, 0x81000000}}},
    {"MVMVA sf shifts before the translation", 0x4A480012,
     {{GC_R11R12, 1}, {GC_R22R23, 0x1000}, {GC_R33, 0x1000}, {GC_TRX, 0x100}, {GC_TRY, 0x10}, {GC_TRZ, 5},
      {GD_VXY0, 0x7FFFFFFF}, {GD_VZ0, 1}},
     {{GD_MAC1, 0xFF}, {GD_MAC2, 0x800F}, {GD_MAC3, 6}, {GD_IR1, 0xFF}, {GD_IR2, 0x7FFF}, {GD_IR3, 6},
      {GC_FLAG, 0x80800000}}},

    /* ---- NCLIP ---- */
    {"NCLIP of (0,0), (10,0), (0,10)", 0x4B400006,
     {{GD_SXY1, 10}, {GD_SXY2, 0x000A0000}, {GC_FLAG, 0xFFFFFFFF}},
     {{GD_MAC0, 100}, {GC_FLAG, 0}}},
    {"NCLIP of the other winding is negative", 0x4B400006,
     {{GD_SXY1, 0x000A0000}, {GD_SXY2, 10}},
     {{GD_MAC0, 0xFFFFFF9C}, {GC_FLAG, 0}}},
    {"NCLIP wraps and never sets bit 31", 0x4B400006,
     {{GD_SXY0, 0x80008000}, {GD_SXY1, 0x80007FFF}, {GD_SXY2, 0x7FFF8000}},
     {{GD_MAC0, 0xFFFE0001}, {GC_FLAG, 0}}},

    /* ---- OP ---- */
    {"OP with sf, lm ignored", 0x4B78040C,
     {{GC_R11R12, 0x1000}, {GC_R22R23, 0x2000}, {GC_R33, 0x3000}, {GD_IR1, 0x100}, {GD_IR2, 0x300},
      {GD_IR3, 0xFE00}},
     {{GD_MAC1, 0xFFFFF300}, {GD_MAC2, 0x500}, {GD_MAC3, 0x100}, {GD_IR1, 0xFFFFF300}, {GD_IR2, 0x500},
      {GD_IR3, 0x100}, {GC_FLAG, 0}}},
    {"OP without sf saturates", 0x4B70000C,
     {{GC_R11R12, 0x8000}, {GC_R22R23, 0x7FFF}, {GC_R33, 0x8000}, {GD_IR1, 0x7FFF}, {GD_IR2, 0x8000},
      {GD_IR3, 0x7FFF}},
     {{GD_MAC1, 0xFFFF0001}, {GD_MAC2, 0}, {GD_MAC3, 0xFFFF}, {GD_IR1, 0xFFFF8000}, {GD_IR2, 0},
      {GD_IR3, 0x7FFF}, {GC_FLAG, 0x81400000}}},

    /* ---- SQR ---- */
    {"SQR of -3 without sf", 0x4AA00028,
     {{GD_IR1, 0xFFFD}, {GD_IR2, 0x100}, {GC_FLAG, 0xFFFFFFFF}},
     {{GD_MAC1, 9}, {GD_MAC2, 0x10000}, {GD_IR1, 9}, {GD_IR2, 0x7FFF}, {GC_FLAG, 0x80800000}}},
    {"SQR with sf", 0x4AA80428,
     {{GD_IR1, 0x1000}, {GD_IR2, 0x8000}, {GD_IR3, 0x7FFF}},
     {{GD_MAC1, 0x1000}, {GD_MAC2, 0x40000}, {GD_MAC3, 0x3FFF0}, {GD_IR1, 0x1000}, {GD_IR2, 0x7FFF},
      {GD_IR3, 0x7FFF}, {GC_FLAG, 0x80C00000}}},

    /* ---- AVSZ3, AVSZ4 ---- */
    {"AVSZ3 of 0x100 each with ZSF3 0x555", 0x4B58002D,
     {{GD_SZ1, 0x100}, {GD_SZ2, 0x100}, {GD_SZ3, 0x100}, {GC_ZSF3, 0x555}},
     {{GD_MAC0, 0xFF}, {GD_OTZ, 0xFF}, {GC_FLAG, 0}}},
    {"AVSZ3 of 300, 600, 900", 0x4B58002D,
     {{GD_SZ0, 0x7777}, {GD_SZ1, 300}, {GD_SZ2, 600}, {GD_SZ3, 900}, {GC_ZSF3, 0x555}},
     {{GD_MAC0, 599}, {GD_OTZ, 599}, {GC_FLAG, 0}}},
    {"AVSZ3 below 0 saturates OTZ to 0", 0x4B58002D,
     {{GD_OTZ, 0xABCD1234}, {GD_SZ1, 0x100}, {GD_SZ2, 0x100}, {GD_SZ3, 0x100}, {GC_ZSF3, 0xFAAB}},
     {{GD_MAC0, 0xFFFFFF00}, {GD_OTZ, 0}, {GC_FLAG, 0x80040000}}},
    {"AVSZ3 product wraps in 32 bits", 0x4B58002D,
     {{GD_SZ1, 0xFFFF}, {GD_SZ2, 0xFFFF}, {GD_SZ3, 0xFFFF}, {GC_ZSF3, 0x7FFF}},
     {{GD_MAC0, 0x0007FFB8}, {GD_OTZ, 0xFFFF}, {GC_FLAG, 0x80040000}}},
    {"AVSZ4 of four depths", 0x4B68002E,
     {{GD_SZ0, 0x100}, {GD_SZ1, 0x200}, {GD_SZ2, 0x300}, {GD_SZ3, 0x400}, {GC_ZSF4, 0x400}},
     {{GD_MAC0, 0x280}, {GD_OTZ, 0x280}, {GC_FLAG, 0}}},
    {"AVSZ4 with a negative scale", 0x4B68002E,
     {{GD_SZ0, 1}, {GC_ZSF4, 0x8000}},
     {{GD_MAC0, 0xFFFFFFF8}, {GD_OTZ, 0}, {GC_FLAG, 0x80040000}}},

    /* ---- DPCS, DPCT, INTPL, DCPL ---- */
    {"DPCS halfway to the far colour", 0x4A780010,
     {{GD_RGB, 0x78563412}, {GC_RFC, 0x1000}, {GC_BFC, 0x800}, {GD_IR0, 0x800}, {GD_RGB0, 0x01010101},
      {GD_RGB1, 0x02020202}, {GD_RGB2, 0x03030303}},
     {{GD_MAC1, 0x890}, {GD_MAC2, 0x1A0}, {GD_MAC3, 0x6B0}, {GD_IR1, 0x890}, {GD_IR2, 0x1A0}, {GD_IR3, 0x6B0},
      {GD_RGB0, 0x02020202}, {GD_RGB1, 0x03030303}, {GD_RGB2, 0x786B1A89}, {GC_FLAG, 0}}},
    {"DPCS saturation", 0x4A780010,
     {{GD_RGB, 0x2C0100FF}, {GC_RFC, 0x100000}, {GC_GFC, 0xFFF00000}, {GC_BFC, 0x80000000}, {GD_IR0, 0x1000}},
     {{GD_MAC1, 0x8FEF}, {GD_MAC2, 0xFFFF8000}, {GD_MAC3, 0x800F}, {GD_IR1, 0x7FFF}, {GD_IR2, 0xFFFF8000},
      {GD_IR3, 0x7FFF}, {GD_RGB2, 0x2CFF00FF}, {GC_FLAG, 0x81780000}}},
    {"DPCT with zero far colour and IR0 keeps the colours", 0x4AF8002A,
     {{GD_RGB, 0xEE000000}, {GD_RGB0, 0x11223344}, {GD_RGB1, 0x55667788}, {GD_RGB2, 0x99AABBCC}},
     {{GD_RGB0, 0xEE223344}, {GD_RGB1, 0xEE667788}, {GD_RGB2, 0xEEAABBCC}, {GD_MAC1, 0xCC0}, {GD_MAC2, 0xBB0},
      {GD_MAC3, 0xAA0}, {GD_IR1, 0xCC0}, {GD_IR2, 0xBB0}, {GD_IR3, 0xAA0}, {GC_FLAG, 0}}},
    {"DPCT raises colour bits for the last colour only", 0x4AF8002A,
     {{GD_RGB, 0x44000000}, {GD_RGB0, 0x11800000}, {GD_RGB1, 0x22800510}, {GD_RGB2, 0x33000730},
      {GC_RFC, 0x900}, {GC_BFC, 0x800}, {GD_IR0, 0x2000}},
     {{GD_RGB0, 0x448000FF}, {GD_RGB1, 0x448000FF}, {GD_RGB2, 0x44FF00F0}, {GD_MAC1, 0xF00},
      {GD_MAC2, 0xFFFFFF90}, {GD_MAC3, 0x1000}, {GD_IR1, 0xF00}, {GD_IR2, 0xFFFFFF90}, {GD_IR3, 0x1000},
      {GC_FLAG, 0x00180000}}},
    {"INTPL toward the far colour, lm ignored", 0x4A980411,
     {{GD_RGB, 0xAA000000}, {GD_IR1, 0x100}, {GD_IR2, 0x200}, {GD_IR3, 0xFF00}, {GC_RFC, 0x300},
      {GC_GFC, 0x200}, {GC_BFC, 0x100}, {GD_IR0, 0x400}, {GD_RGB1, 0x5}, {GD_RGB2, 0x6}},
     {{GD_MAC1, 0x180}, {GD_MAC2, 0x200}, {GD_MAC3, 0xFFFFFF80}, {GD_IR1, 0x180}, {GD_IR2, 0x200},
      {GD_IR3, 0xFFFFFF80}, {GD_RGB0, 0x5}, {GD_RGB1, 0x6}, {GD_RGB2, 0xAA002018}, {GC_FLAG, 0x00080000}}},
    {"INTPL with a negative IR0", 0x4A980011,
     {{GD_IR1, 0x10}, {GC_RFC, 0x10000}, {GD_IR0, 0xF000}},
     {{GD_MAC1, 0xFFFF8011}, {GD_IR1, 0xFFFF8011}, {GD_RGB2, 0}, {GC_FLAG, 0x00200000}}},
    {"DCPL", 0x4A680029,
     {{GD_RGB, 0x01FF4080}, {GD_IR1, 0x1000}, {GD_IR2, 0x800}, {GD_IR3, 0x1000}, {GC_GFC, 0x1000},
      {GC_BFC, 0x100}, {GD_IR0, 0x800}},
     {{GD_MAC1, 0x400}, {GD_MAC2, 0x8100}, {GD_MAC3, 0xFF8}, {GD_IR1, 0x400}, {GD_IR2, 0x7FFF}, {GD_IR3, 0xFF8},
      {GD_RGB2, 0x01FFFF40}, {GC_FLAG, 0x80900000}}},

    /* ---- GPF, GPL ---- */
    {"GPF with sf", 0x4B98003D,
     {{GD_RGB, 0x33000000}, {GD_IR0, 0x800}, {GD_IR1, 0x1000}, {GD_IR2, 0xE000}, {GD_IR3, 0x7FFF}},
     {{GD_MAC1, 0x800}, {GD_MAC2, 0xFFFFF000}, {GD_MAC3, 0x3FFF}, {GD_IR1, 0x800}, {GD_IR2, 0xFFFFF000},
      {GD_IR3, 0x3FFF}, {GD_RGB2, 0x33FF0080}, {GC_FLAG, 0x00180000}}},
    {"GPF without sf", 0x4B90003D,
     {{GD_IR0, 0x10}, {GD_IR1, 0x10}, {GD_IR2, 0x1000}, {GD_IR3, 1}},
     {{GD_MAC1, 0x100}, {GD_MAC2, 0x10000}, {GD_MAC3, 0x10}, {GD_IR1, 0x100}, {GD_IR2, 0x7FFF}, {GD_IR3, 0x10},
      {GD_RGB2, 0x0001FF10}, {GC_FLAG, 0x80900000}}},
    {"GPL with sf wraps MAC3 in 32 bits", 0x4BA8003E,
     {{GD_RGB, 0x44000000}, {GD_MAC1, 0x100}, {GD_MAC2, 0xFFFFFF00}, {GD_MAC3, 0x7FFFFFFF}, {GD_IR0, 0x1000},
      {GD_IR1, 0x100}, {GD_IR2, 0x100}, {GD_IR3, 0x1000}},
     {{GD_MAC1, 0x200}, {GD_MAC2, 0}, {GD_MAC3, 0x80000FFF}, {GD_IR1, 0x200}, {GD_IR2, 0}, {GD_IR3, 0xFFFF8000},
      {GD_RGB2, 0x44000020}, {GC_FLAG, 0x00480000}}},
    {"GPL without sf", 0x4BA0003E,
     {{GD_MAC1, 0x10}, {GD_IR0, 0xFFFF}, {GD_IR1, 0x20}},
     {{GD_MAC1, 0xFFFFFFF0}, {GD_IR1, 0xFFFFFFF0}, {GD_RGB2, 0}, {GC_FLAG, 0x00200000}}},

    /* ---- CC, CDP ---- */
    {"CC", 0x4B38041C,
     {{GD_RGB, 0x77FF4080}, {GC_LR1LR2, 0x1000}, {GC_LG2LG3, 0x1000}, {GC_LB1LB2, 0x08000800},
      {GD_IR1, 0x1000}, {GD_IR2, 0x800}, {GD_IR3, 0x400}, {GC_GBK, 0x100}, {GC_BBK, 0xFFFFE000}},
     {{GD_MAC1, 0x800}, {GD_MAC2, 0x240}, {GD_MAC3, 0xFFFFEC14}, {GD_IR1, 0x800}, {GD_IR2, 0x240}, {GD_IR3, 0},
      {GD_RGB2, 0x77002480}, {GC_FLAG, 0x00480000}}},
    {"CDP", 0x4B280414,
     {{GD_RGB, 0x5AFF8010}, {GC_LR1LR2, 1}, {GC_LG2LG3, 1}, {GC_LB3, 1}, {GD_IR1, 0x10}, {GD_IR2, 0x20},
      {GD_IR3, 0x30}, {GC_RBK, 0x10}, {GC_BBK, 0x100}, {GC_RFC, 0x1000}, {GC_GFC, 0x100}, {GD_IR0, 0x10}},
     {{GD_MAC1, 0xE200}, {GD_MAC2, 0xFFFF2000}, {GD_MAC3, 0xFFF92ED0}, {GD_IR1, 0x7FFF}, {GD_IR2, 0},
      {GD_IR3, 0}, {GD_RGB2, 0x5A0000FF}, {GC_FLAG, 0x81F80000}}},
    {"CDP MAC outside 32 bits becomes 0x80000000", 0x4B280414,
     {{GD_RGB, 0x0000FFFF}, {GC_RBK, 0x01000000}, {GC_GBK, 0xFF000000}, {GD_IR0, 0x7FFF}},
     {{GD_MAC1, 0x80000000}, {GD_MAC2, 0x80000000}, {GD_MAC3, 0}, {GD_IR1, 0}, {GD_IR2, 0}, {GD_IR3, 0},
      {GD_RGB2, 0}, {GC_FLAG, 0x81B00000}}},

    /* ---- Lighting ---- */
    {"NCS", 0x4AC8041E,
     {LIGHTING_SETUP, {GD_RGB, 0x30000000}},
     {{GD_MAC1, 0x1800}, {GD_MAC2, 0x600}, {GD_MAC3, 0}, {GD_IR1, 0x1800}, {GD_IR2, 0x600}, {GD_IR3, 0},
      {GD_RGB2, 0x300060FF}, {GC_FLAG, 0x00600000}}},
    {"NCS saturates at 0x7FFF000", 0x4AC8041E,
     {{GC_RBK, 0x10000000}, {GC_GBK, 0x7FFF000}, {GC_BBK, 0x7FFF001}},
     {{GD_MAC1, 0x7FFF000}, {GD_MAC2, 0x7FFF000}, {GD_MAC3, 0x7FFF000}, {GD_IR1, 0x7FFF}, {GD_IR2, 0x7FFF},
      {GD_IR3, 0x7FFF}, {GD_RGB2, 0x00FFFFFF}, {GC_FLAG, 0x81F80000}}},
    {"NCS light colour products wrap in 32 bits", 0x4AC8041E,
     {{GC_L11L12, 0x7FFF}, {GD_VXY0, 0x7FFF}, {GC_LR1LR2, 0x7FFF}},
     {{GC_FLAG, 0x81000000}}},
    {"NCCS", 0x4B08041B,
     {LIGHTING_SETUP, {GD_RGB, 0x3040FF80}},
     {{GD_MAC1, 0xC00}, {GD_MAC2, 0x5FA}, {GD_MAC3, 0}, {GD_IR1, 0xC00}, {GD_IR2, 0x5FA}, {GD_IR3, 0},
      {GD_RGB2, 0x30005FC0}, {GC_FLAG, 0x00400000}}},
    {"NCCS forms the colour product in 64 bits", 0x4B08041B,
     {{GD_RGB, 0x000000FF}, {GC_RBK, 0x7FFF000}},
     {{GD_MAC1, 0x07F7F010}, {GD_IR1, 0x7FFF}, {GD_RGB2, 0x000000FF}, {GC_FLAG, 0x81200000}}},
    {"NCDS", 0x4AE80413,
     {LIGHTING_SETUP, {GD_RGB, 0x3040FF80}, {GC_RFC, 0x10}, {GC_GFC, 0x100}, {GC_BFC, 0x40}, {GD_IR0, 0x800}},
     {{GD_MAC1, 0x608}, {GD_MAC2, 0x37D}, {GD_MAC3, 0x20}, {GD_IR1, 0x608}, {GD_IR2, 0x37D}, {GD_IR3, 0x20},
      {GD_RGB2, 0x30023760}, {GC_FLAG, 0x00400000}}},
    {"NCDS depth-cue saturation", 0x4AE80413,
     {{GD_RGB, 0x000010FF}, {GC_RBK, 0x7FFF000}, {GC_GFC, 0x00800000}, {GD_IR0, 0x1000}},
     {{GD_MAC1, 0xFFFFF000}, {GD_MAC2, 0xFFF80000}, {GD_MAC3, 0}, {GD_IR1, 0}, {GD_IR2, 0}, {GD_IR3, 0},
      {GD_RGB2, 0}, {GC_FLAG, 0x81B00000}}},
    {"NCT", 0x4AD80420,
     {THREE_NORMALS, {GD_RGB, 0x2D000000}},
     {{GD_RGB0, 0x2D302010}, {GD_RGB1, 0x2D8000FF}, {GD_RGB2, 0x2D030201}, {GD_MAC1, 0x10}, {GD_MAC2, 0x20},
      {GD_MAC3, 0x30}, {GD_IR1, 0x10}, {GD_IR2, 0x20}, {GD_IR3, 0x30}, {GC_FLAG, 0x80A00000}}},
    {"NCCT", 0x4B18043F,
     {THREE_NORMALS, {GD_RGB, 0x2D204080}},
     {{GD_RGB0, 0x2D060808}, {GD_RGB1, 0x2D100080}, {GD_RGB2, 0x2D000000}, {GD_MAC1, 8}, {GD_MAC2, 8},
      {GD_MAC3, 6}, {GD_IR1, 8}, {GD_IR2, 8}, {GD_IR3, 6}, {GC_FLAG, 0x80800000}}},
    {"NCDT", 0x4AF80416,
     {THREE_NORMALS, {GD_RGB, 0x2D204080}, {GC_RFC, 0x100}, {GC_BFC, 0x40}, {GD_IR0, 0x800}},
     {{GD_RGB0, 0x2D05040C}, {GD_RGB1, 0x2D0A0048}, {GD_RGB2, 0x2D020008}, {GD_MAC1, 0x84}, {GD_MAC2, 4},
      {GD_MAC3, 0x23}, {GD_IR1, 0x84}, {GD_IR2, 4}, {GD_IR3, 0x23}, {GC_FLAG, 0x80800000}}},

    /* ---- Function fields without a command ---- */
    {"an unassigned function field does nothing", 0x4A000002,
     {{GC_FLAG, 0x12345678}, {GD_IR1, 0x100}, {GD_VXY0, 0x00010001}},
     {{0, 0}}},
};

/* The table has no closing entry, so loops need this count. It follows the table when cases are
   added, but holds only where gteCases is visible as an array; applied to a pointer the same
   division would give a wrong number. The result is an unsigned size_t, which matters when it is
   compared with a signed index. */
#define GTE_CASE_COUNT (sizeof gteCases / sizeof gteCases[0])

#endif
