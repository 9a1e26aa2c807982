/* Files on the memory cards through the BIOS: create, write, read back,
   the directory scan with patterns, and delete. */
#include "test.h"

struct dirent {
    char name[20];
    uint32_t attr;
    uint32_t size;
    uint32_t next;
    uint32_t head;
    char system[4];
};

static uint8_t data[256], back[256];
static struct dirent entry;

int main(void)
{
    bios_InitCARD(1);
    bios_StartCARD();
    bios_bu_init();

    for (int i = 0; i < 256; i++) data[i] = (uint8_t)(i * 5 + 3);
    int fd = bios_open("bu00:BASLUS-00001TEST", 0x0200 | (1 << 16) | 0x0002);
    kt_expect_eq("open with create", (uint32_t)fd, 2);
    kt_expect_eq("write", (uint32_t)bios_write(fd, data, 256), 256);
    bios_close(fd);
    fd = bios_open("bu00:BESLES-00002OTHER", 0x0200 | (1 << 16) | 0x0002);
    bios_write(fd, data + 128, 128);
    bios_close(fd);
    fd = bios_open("bu00:BASLUS-00003MORE", 0x0200 | (1 << 16) | 0x0002);
    bios_close(fd);

    fd = bios_open("bu00:BASLUS-00001TEST", 0x0001);
    kt_expect_eq("open existing", (uint32_t)fd, 2);
    bios_lseek(fd, 128, 0);
    kt_expect_eq("read", (uint32_t)bios_read(fd, back, 128), 128);
    kt_expect(memcmp(back, data + 128, 128) == 0, "read after lseek gives the written data");
    bios_close(fd);
    kt_expect_eq("open missing", (uint32_t)bios_open("bu00:NOTHERE", 1), (uint32_t)-1);

    kt_expect(bios_firstfile("bu00:BA*", &entry) == (int)&entry, "firstfile");
    kt_expect(strcmp(entry.name, "BASLUS-00001TEST") == 0, "first match: %s", entry.name);
    kt_expect_eq("size", entry.size, 0x2000);
    kt_expect(bios_nextfile(&entry) == (int)&entry, "nextfile");
    kt_expect(strcmp(entry.name, "BASLUS-00003MORE") == 0, "second match: %s", entry.name);
    kt_expect(bios_nextfile(&entry) == 0, "no third match");
    kt_expect(bios_firstfile("bu00:BESLES-0000?OTHER", &entry) == (int)&entry &&
                  strcmp(entry.name, "BESLES-00002OTHER") == 0, "? matches one character");

    kt_expect_eq("delete", (uint32_t)bios_delete("bu00:BASLUS-00001TEST"), 1);
    kt_expect_eq("deleted", (uint32_t)bios_open("bu00:BASLUS-00001TEST", 1), (uint32_t)-1);
    entry.name[0] = 0;
    bios_firstfile("bu00:BA*", &entry);
    kt_expect(strcmp(entry.name, "BASLUS-00003MORE") == 0, "the deleted file is not listed: %s", entry.name);

    static uint8_t sector[128];
    kt_expect_eq("_card_read", (uint32_t)bios_card_read(0x00, 0, sector), 1);
    kt_expect(sector[0] == 'M' && sector[1] == 'C', "frame 0 of a formatted card");
    return 0;
}
