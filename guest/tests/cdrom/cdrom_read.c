/* Reads DATA/FILE.BIN off the disc in the drive through the CD-ROM ports:
   finds it through the ISO9660 volume descriptor and directories, reads its
   first sector byte by byte from the data port and the rest by DMA channel 3,
   and checks every byte against the pattern the disc was built with. Also
   asks the drive for its table of contents and version. Interrupts stay off:
   the program polls the interrupt status register. */
#include "cd_driver.h"

#define FILE_SIZE 10000u

static uint32_t sector[2340 / 4 + 1];
static uint8_t file[((FILE_SIZE + 2047) / 2048) * 2048] __attribute__((aligned(4)));

static uint8_t expected_byte(uint32_t i) { return (uint8_t)(i * 7u + (i >> 8)); }
static uint8_t bcd(uint32_t v) { return (uint8_t)((v / 10u) << 4 | v % 10u); }
static uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

static void cd_setmode(uint8_t mode) { kt_expect_eq("Setmode", (uint32_t)cd_command(0x0E, &mode, 1), 3); }

static void dma_sector(void *to, uint32_t words)
{
    IO32(DMA_DPCR) |= 0x8000;
    IO32(DMA_MADR(3)) = (uint32_t)to;
    IO32(DMA_BCR(3)) = 0x00010000 | words;
    IO32(DMA_CHCR(3)) = 0x11000000;
    while (IO32(DMA_CHCR(3)) & 0x01000000) {}
}

/* Reads count sectors from an LBA: the first through port 2 when
   by_port is set, every other one by DMA. size is 2048 or 2340. */
static int read_sectors(uint32_t lba, uint32_t count, uint8_t *to, uint32_t size, int by_port)
{
    uint32_t abs = lba + 150;
    uint8_t msf[3] = {bcd(abs / 4500), bcd(abs / 75 % 60), bcd(abs % 75)};
    if (cd_command(0x02, msf, 3) != 3) return -1;
    if (cd_command(0x06, 0, 0) != 3) return -1;
    for (uint32_t s = 0; s < count; s++) {
        int cause = cd_wait();
        if (cause != 1) {
            kt_log("sector %u of LBA %u: cause %d", s, lba, cause);
            return -1;
        }
        IO8(CD_PORT(0)) = 0;
        IO8(CD_PORT(3)) = 0x80;
        uint8_t *out = to + s * size;
        if (by_port && s == 0) {
            for (uint32_t i = 0; i < size; i++) out[i] = IO8(CD_PORT(2));
        } else {
            dma_sector(out, (size + 3) / 4);
        }
        cd_acknowledge();
    }
    if (cd_command(0x09, 0, 0) != 3) return -1;
    int second = cd_wait();
    cd_acknowledge();
    return second == 2 ? 0 : -1;
}

/* Looks a name up in a directory's first sector; the record or null. */
static const uint8_t *find_record(const uint8_t *dir, const char *name)
{
    int length = (int)strlen(name);
    for (uint32_t off = 0; off + 34 <= 2048 && dir[off]; off += dir[off]) {
        const uint8_t *r = dir + off;
        if (r[32] == length && memcmp(r + 33, name, (size_t)length) == 0) return r;
    }
    return 0;
}

static void check_drive(void)
{
    uint8_t function = 0x20;
    kt_expect_eq("Test cause", (uint32_t)cd_command(0x19, &function, 1), 3);
    kt_expect(cd_response_count == 4 && cd_response[0] == 0x98 && cd_response[3] == 0xC3, "Test 0x20 answer");

    kt_expect_eq("GetTN cause", (uint32_t)cd_command(0x13, 0, 0), 3);
    kt_expect(cd_response_count == 3 && cd_response[1] == 0x01 && cd_response[2] == 0x02, "GetTN: %x %x", cd_response[1], cd_response[2]);
    uint8_t track = 0x01;
    kt_expect_eq("GetTD cause", (uint32_t)cd_command(0x14, &track, 1), 3);
    kt_expect(cd_response_count == 3 && cd_response[1] == 0x00 && cd_response[2] == 0x02,
              "GetTD 1: %x:%x, %d bytes", cd_response[1], cd_response[2], cd_response_count);
    track = 0x03;
    cd_send(0x14, &track, 1);
    kt_expect_eq("GetTD of a missing track", (uint32_t)cd_wait(), 5);
    cd_acknowledge();
}

int main(void)
{
    cop0_set_status(cop0_status() & ~1u);
    cd_init();
    check_drive();

    /* The volume descriptor, whole, at double speed. */
    cd_setmode(0xA0);
    uint8_t *raw = (uint8_t *)sector;
    if (read_sectors(16, 1, raw, 2340, 1) != 0) kt_exit(1);
    kt_expect(raw[0] == 0x00 && raw[1] == 0x02 && raw[2] == 0x16 && raw[3] == 0x02, "header of LBA 16");
    kt_expect(raw[6] == 0x09, "sub-mode of the volume descriptor: %x", raw[6]);
    kt_expect(memcmp(raw + 13, "CD001", 5) == 0, "CD001 at offset 13");
    kt_expect_eq("GetlocL cause", (uint32_t)cd_command(0x10, 0, 0), 3);
    kt_expect(cd_response_count == 8 && cd_response[2] == 0x16 && cd_response[6] == 0x09, "GetlocL: the last sector's header");
    uint32_t root = le32(raw + 12 + 158);

    cd_setmode(0x80);
    if (read_sectors(root, 1, raw, 2048, 0) != 0) kt_exit(1);
    const uint8_t *data = find_record(raw, "DATA");
    kt_expect(data != 0, "DATA in the root");
    if (!data) kt_exit(1);
    if (read_sectors(le32(data + 2), 1, raw, 2048, 1) != 0) kt_exit(1);
    const uint8_t *entry = find_record(raw, "FILE.BIN;1");
    kt_expect(entry != 0, "FILE.BIN in DATA");
    if (!entry) kt_exit(1);
    uint32_t lba = le32(entry + 2), size = le32(entry + 10);
    kt_expect_eq("file size", size, FILE_SIZE);
    KT->values[0] = lba;

    if (read_sectors(lba, (FILE_SIZE + 2047) / 2048, file, 2048, 1) != 0) kt_exit(1);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < FILE_SIZE; i++) {
        if (file[i] != expected_byte(i)) {
            if (!wrong) kt_log("first wrong byte at %u: %x, want %x", i, file[i], expected_byte(i));
            wrong++;
        }
    }
    kt_expect(wrong == 0, "%u bytes of the file differ", wrong);
    printf("cdrom_read %s: %d checks\n", KT->failures ? "FAILED" : "PASSED", (int)KT->checks);
    return 0;
}
