/* Files on the memory cards through the BIOS: create, write, read back,
   the directory scan with patterns, and delete; a file of two blocks
   written and read in frames, the position moving on with each; rename,
   undelete, format and the error numbers. */
#include "test.h"

/* The card calls fill this record in place, so its 40-byte layout must stay: a 20-byte name, four
   words and four more bytes. The test reads only name and size. */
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

    /* The step of 5 makes all 256 bytes distinct: data[0] is 3 and data[128] is 131, so the read
       after the lseek cannot pass with the file's first half. */
    for (int i = 0; i < 256; i++) data[i] = (uint8_t)(i * 5 + 3);
    /* In the mode, 0x0200 creates the file, the bits from 16 up give its length in blocks and
       0x0002 opens it for writing. */
    int fd = bios_open("bu00:BASLUS-00001TEST", 0x0200 | (1 << 16) | 0x0002);
    kt_expect_eq("open with create", (uint32_t)fd, 2);
    kt_expect_eq("write", (uint32_t)bios_write(fd, data, 256), 256);
    bios_close(fd);
    /* This name lies between the two that begin with BA, so nextfile has to pass over an entry
       that does not match. */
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
    /* The size is that of the allocated block, 0x2000, although only 256 bytes were written. */
    kt_expect_eq("size", entry.size, 0x2000);
    kt_expect(bios_nextfile(&entry) == (int)&entry, "nextfile");
    kt_expect(strcmp(entry.name, "BASLUS-00003MORE") == 0, "second match: %s", entry.name);
    kt_expect(bios_nextfile(&entry) == 0, "no third match");
    kt_expect(bios_firstfile("bu00:BESLES-0000?OTHER", &entry) == (int)&entry &&
                  strcmp(entry.name, "BESLES-00002OTHER") == 0, "? matches one character");

    kt_expect_eq("delete", (uint32_t)bios_delete("bu00:BASLUS-00001TEST"), 1);
    kt_expect_eq("deleted", (uint32_t)bios_open("bu00:BASLUS-00001TEST", 1), (uint32_t)-1);
    /* Cleared because the record still holds a name from the last search, and the firstfile result
       below is not checked. */
    entry.name[0] = 0;
    bios_firstfile("bu00:BA*", &entry);
    kt_expect(strcmp(entry.name, "BASLUS-00003MORE") == 0, "the deleted file is not listed: %s", entry.name);

    /* Card 2 starts blank. */
    kt_expect(bios_firstfile("bu10:*", &entry) == 0, "firstfile on an empty card");
    fd = bios_open("bu10:BIGFILE", 0x0200 | (2 << 16) | 0x0002);
    kt_expect_eq("two-block create", (uint32_t)fd, 2);
    static uint8_t frame[128];
    int written = 0;
    for (int n = 0; n < 128; n++) {
        /* Each frame starts at its own value, frame 1 at 3 and frame 127 at 125 (381 mod 256), so
           a repeated or swapped frame shows when read back. */
        for (int i = 0; i < 128; i++) frame[i] = (uint8_t)(n * 3 + i);
        written += bios_write(fd, frame, 128);
    }
    kt_expect_eq("frames written one after another", (uint32_t)written, 0x4000);
    /* The two blocks hold 0x4000 bytes, which is 128 frames of 128, so the position now stands at
       the end. The errno check must follow this failing call directly. */
    kt_expect_eq("no room past the end", (uint32_t)bios_write(fd, frame, 128), (uint32_t)-1);
    kt_expect_eq("errno of a transfer past the end", (uint32_t)bios_get_errno(), 0x16);
    kt_expect_eq("lseek", (uint32_t)bios_lseek(fd, 0, 0), 0);
    int same = 1;
    for (int n = 0; n < 128; n++) {
        if (bios_read(fd, frame, 128) != 128) same = 0;
        for (int i = 0; i < 128; i++) same &= frame[i] == (uint8_t)(n * 3 + i);
    }
    kt_expect(same, "the frames read back in order");
    bios_close(fd);
    kt_expect(bios_firstfile("bu10:BIG*", &entry) == (int)&entry && entry.size == 0x4000, "the listed size: %x",
              entry.size);
    kt_expect_eq("rename", (uint32_t)bios_rename("bu10:BIGFILE", "bu10:RENAMED"), 1);
    kt_expect_eq("the old name is gone", (uint32_t)bios_open("bu10:BIGFILE", 1), (uint32_t)-1);
    kt_expect_eq("errno of a missing file", (uint32_t)bios_get_errno(), 0x02);
    kt_expect_eq("delete", (uint32_t)bios_delete("bu10:RENAMED"), 1);
    kt_expect_eq("undelete", (uint32_t)bios_undelete("bu10:RENAMED"), 1);
    fd = bios_open("bu10:RENAMED", 1);
    /* Byte 5 of frame 0 is 5, while the buffer still holds 130 there from frame 127, so a read
       that stores nothing fails the check. */
    kt_expect(fd >= 2 && bios_read(fd, frame, 128) == 128 && frame[5] == 5, "the undeleted data");
    bios_close(fd);
    kt_expect_eq("format", (uint32_t)bios_format("bu10:"), 1);
    kt_expect(bios_firstfile("bu10:*", &entry) == 0, "a formatted card is empty");

    static uint8_t sector[128];
    /* This reads a frame by its number, without a file. Device 0x00 is the card that the names
       call bu00. */
    kt_expect_eq("_card_read", (uint32_t)bios_card_read(0x00, 0, sector), 1);
    kt_expect(sector[0] == 'M' && sector[1] == 'C', "frame 0 of a formatted card");
    return 0;
}
