/* The guest runtime: I/O registers, coprocessor access, BIOS calls and the
   small C helpers every bare-metal program uses. */
#ifndef KIVO_GUEST_H
#define KIVO_GUEST_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

/* ---- I/O registers ---------------------------------------------------- */
#define IO8(a)  (*(volatile uint8_t *)(a))
/* volatile makes each use a real bus access of the stated width, which matters where a read has
   effects: reading a timer's mode clears its reached flags. */
#define IO16(a) (*(volatile uint16_t *)(a))
#define IO32(a) (*(volatile uint32_t *)(a))

/* Pending interrupts. Writing a 0 bit clears that flag and a 1 leaves it alone, so IRQ_SIO is
   acknowledged with ~IRQ_SIO. Flags set even while their I_MASK bit is clear, which is what makes
   polling work. */
#define I_STAT      0x1F801070
#define I_MASK      0x1F801074
/* The channels' registers are 16 bytes apart, so channel 2 has its address register at 0x1F8010A0.
   It keeps 24 bits of what is written. */
#define DMA_MADR(n) (0x1F801080 + 0x10 * (n))
/* For block transfers the low half is the words per block and the high half the number of blocks:
   0x00320010 is 50 blocks of 16 words. Channel 6 takes a plain word count. */
#define DMA_BCR(n)  (0x1F801084 + 0x10 * (n))
/* Bit 24 starts the channel and reads as busy until it finishes, so write this register after
   DMA_MADR and DMA_BCR. */
#define DMA_CHCR(n) (0x1F801088 + 0x10 * (n))
/* Four bits per channel, the top one being the enable: 0x08080800 enables channels 2, 4 and 6. A
   start on a disabled channel stays pending until the enable comes. */
#define DMA_DPCR    0x1F8010F0
/* Bits 16 to 22 enable the completion interrupts of channels 0 to 6, and bits 24 to 30 are their
   flags. A flag is cleared by writing 1 to it, the reverse of I_STAT. */
#define DMA_DICR    0x1F8010F4
/* The count is 16 bits wide and wraps, so take a time difference as uint16_t: from 0xFFF0 to
   0x0010 is 0x20. */
#define TIMER_COUNT(n)  (0x1F801100 + 0x10 * (n))
/* A write also restarts the count at 0. A read clears the reached flags in bits 11 and 12, so keep
   the value if both are needed. */
#define TIMER_MODE(n)   (0x1F801104 + 0x10 * (n))
#define TIMER_TARGET(n) (0x1F801108 + 0x10 * (n))
#define CD_PORT(n)  (0x1F801800 + (n))
#define GPU_DATA    0x1F801810
/* Reads give the status, while writes to the same address are GP1 control commands; a
   read-modify-write here would therefore send the status as a command. */
#define GPU_STAT    0x1F801814
#define MDEC_DATA   0x1F801820
#define MDEC_CTRL   0x1F801824
#define SPU_BASE    0x1F801C00
#define SIO_DATA    0x1F801040
#define SIO_STAT    0x1F801044
#define SIO_MODE    0x1F801048
/* This register and SIO_BAUD are aligned to a halfword only, so they need IO16; a 32-bit access
   would raise an address error. */
#define SIO_CTRL    0x1F80104A
#define SIO_BAUD    0x1F80104E

/* These masks fit both I_STAT and I_MASK. The bit position is the interrupt number, so IRQ_DMA,
   0x008, is number 3. */
#define IRQ_VBLANK  0x001
#define IRQ_CDROM   0x004
#define IRQ_DMA     0x008
#define IRQ_TIMER0  0x010
#define IRQ_TIMER1  0x020
#define IRQ_TIMER2  0x040
#define IRQ_SIO     0x080
#define IRQ_SPU     0x200

/* ---- Coprocessor 0 ---------------------------------------------------- */
#define COP0_STATUS  12
#define COP0_CAUSE   13
#define COP0_EPC     14
#define COP0_PRID    15

/* reg has to be a literal number, because #reg turns the argument into text without expanding it:
   cop0_read(13) emits $13. The nop fills the delay before the value read can be used. */
#define cop0_read(reg) ({ uint32_t v_; \
    __asm__ volatile("mfc0 %0, $" #reg "\n\tnop" : "=r"(v_)); v_; })
/* The two nops give the write time to take effect before the code that follows depends on it. */
#define cop0_write(reg, value) \
    __asm__ volatile("mtc0 %0, $" #reg "\n\tnop\n\tnop" :: "r"((uint32_t)(value)))

static inline uint32_t cop0_status(void) { return cop0_read(12); }
/* Replaces the whole register, so to change one bit start from cop0_status(), as gte_enable does. */
static inline void cop0_set_status(uint32_t v) { cop0_write(12, v); }
static inline uint32_t cop0_cause(void) { return cop0_read(13); }
static inline uint32_t cop0_epc(void) { return cop0_read(14); }

/* Makes the GTE usable (Status bit 30). */
static inline void gte_enable(void) { cop0_set_status(cop0_status() | 0x40000000u); }

/* ---- GPU -------------------------------------------------------------- */
static inline void gpu_wait_cmd(void) { while (!(IO32(GPU_STAT) & 0x04000000u)) {} }
/* Does not wait by itself. Call gpu_wait_cmd before the first word of a command; the remaining
   words may follow directly, as in the three-word clear of gpu_init_320x240. */
static inline void gp0(uint32_t w) { IO32(GPU_DATA) = w; }
static inline void gp1(uint32_t w) { IO32(GPU_STAT) = w; }
/* Resets the GPU to 320x240 15-bit NTSC, drawing area the whole screen. */
void gpu_init_320x240(void);

/* ---- Serial port 0, polled (interrupts off, I_MASK bit 7 clear) --------- */
void sio_select(int port);     /* 1 or 2 */
/* Clears the whole control register, which drops the select line. sio_transfer neither selects nor
   deselects, so the caller puts sio_select before it and this after it. */
void sio_deselect(void);
/* Sends one byte and returns the one received with it; *acked tells whether
   the device acknowledged (more bytes may follow). */
uint8_t sio_exchange(uint8_t out, int *acked);
/* A whole exchange; returns how many bytes were acknowledged before the
   device stopped. */
int sio_transfer(const uint8_t *out, uint8_t *in, int count);

/* ---- BIOS calls (A0, B0 and C0 tables) ---------------------------------- */
int printf(const char *fmt, ...);
int puts(const char *s);
int putchar(int c);

int bios_open(const char *name, int mode);
int bios_lseek(int fd, int offset, int whence);
int bios_read(int fd, void *buf, int n);
int bios_write(int fd, const void *buf, int n);
int bios_close(int fd);
int bios_isatty(int fd);
int bios_putc(int c, int fd);
int bios_todigit(int c);
unsigned long bios_strtoul(const char *s, char **end, int base);
long bios_strtol(const char *s, char **end, int base);
char *bios_atob(const char *s, int *value);
void bios_qsort(void *base, unsigned n, unsigned width, int (*cmp)(const void *, const void *));
void *bios_lsearch(const void *key, const void *base, unsigned n, unsigned width,
                   int (*cmp)(const void *, const void *));
void *bios_bsearch(const void *key, const void *base, unsigned n, unsigned width,
                   int (*cmp)(const void *, const void *));
void bios_GetConf(uint32_t *events, uint32_t *threads, uint32_t *stack);
uint32_t bios_GetSystemInfo(int index);
int bios_abs(int v);
int bios_labs(int v);
int bios_atoi(const char *s);
int bios_atol(const char *s);
int bios_setjmp(void *buf);
void bios_longjmp(void *buf, int value);
char *bios_strcat(char *d, const char *s);
char *bios_strncat(char *d, const char *s, int n);
int bios_strcmp(const char *a, const char *b);
int bios_strncmp(const char *a, const char *b, int n);
char *bios_strcpy(char *d, const char *s);
char *bios_strncpy(char *d, const char *s, int n);
int bios_strlen(const char *s);
char *bios_index(const char *s, int c);
char *bios_rindex(const char *s, int c);
char *bios_strchr(const char *s, int c);
char *bios_strrchr(const char *s, int c);
char *bios_strpbrk(const char *s, const char *set);
int bios_strspn(const char *s, const char *set);
int bios_strcspn(const char *s, const char *set);
char *bios_strtok(char *s, const char *set);
char *bios_strstr(const char *s, const char *sub);
int bios_toupper(int c);
int bios_tolower(int c);
/* The source comes first here, the reverse of bios_memcpy. */
void bios_bcopy(const void *s, void *d, int n);
void bios_bzero(void *d, int n);
int bios_bcmp(const void *a, const void *b, int n);
void *bios_memcpy(void *d, const void *s, int n);
void *bios_memset(void *d, int c, int n);
void *bios_memmove(void *d, const void *s, int n);
int bios_memcmp(const void *a, const void *b, int n);
void *bios_memchr(const void *s, int c, int n);
int bios_rand(void);
void bios_srand(unsigned seed);
void *bios_malloc(unsigned n);
void bios_free(void *p);
void *bios_calloc(unsigned n, unsigned size);
void *bios_realloc(void *p, unsigned size);
/* Sets up the memory that bios_malloc hands out, so it has to run before the first allocation. */
void bios_InitHeap(void *start, unsigned size);
void bios_exit(int code);
int bios_GPU_sync(void);
uint32_t bios_GetSysSp(void);
int bios_CdGetLbn(const char *name);
int bios_CdReadSector(int count, int sector, void *buf);
int bios_getchar(void);
int bios_putchar(int c);
char *bios_gets(char *buf);
int bios_puts(const char *s);
int bios_printf(const char *fmt, ...);
int bios_Load(const char *name, void *exec_record);
int bios_Exec(void *exec_record, int argc, char **argv);
/* Needed after code has been written to memory, since the instruction cache does not notice stores
   and could go on running the old instructions. */
void bios_FlushCache(void);
void bios_GPU_dw(int x, int y, int w, int h, const void *data);
void bios_mem2vram(int x, int y, int w, int h, const void *data);
void bios_SendGPUStatus(uint32_t w);
int bios_GPU_cw(uint32_t w);
void bios_GPU_cwb(const uint32_t *words, int n);
void bios_SendPackets(const void *list);
uint32_t bios_GetGPUStatus(void);
void bios_LoadExec(const char *name, uint32_t sp, uint32_t sp_size);
void bios_bu_init(void);
void bios_96_init(void);
void bios_96_remove(void);
int bios_card_info(int port);
int bios_card_load(int port);

int bios_SetRCnt(uint32_t specifier, uint32_t target, uint32_t mode);
int bios_GetRCnt(uint32_t specifier);
int bios_StartRCnt(uint32_t specifier);
int bios_StopRCnt(uint32_t specifier);
int bios_ResetRCnt(uint32_t specifier);
void bios_DeliverEvent(uint32_t cls, uint32_t specifier);
/* Returns the descriptor the other event calls take. A new event is disabled, so bios_EnableEvent
   has to follow before it can be delivered. */
uint32_t bios_OpenEvent(uint32_t cls, uint32_t specifier, uint32_t mode, void (*handler)(void));
int bios_CloseEvent(uint32_t event);
int bios_WaitEvent(uint32_t event);
int bios_TestEvent(uint32_t event);
int bios_EnableEvent(uint32_t event);
int bios_DisableEvent(uint32_t event);
uint32_t bios_OpenTh(void (*entry)(void), uint32_t sp, uint32_t gp);
int bios_CloseTh(uint32_t thread);
int bios_ChangeTh(uint32_t thread);
int bios_InitPAD(void *buf1, int len1, void *buf2, int len2);
int bios_StartPAD(void);
void bios_StopPAD(void);
void bios_PAD_init(uint32_t type, uint32_t *word);
uint32_t bios_PAD_dr(void);
/* Does not come back to its caller: it restores the interrupted thread's registers and resumes it. */
void bios_ReturnFromException(void);
void bios_ResetEntryInt(void);
void bios_HookEntryInt(void *jmpbuf);
void bios_UnDeliverEvent(uint32_t cls, uint32_t specifier);
int bios_firstfile(const char *pattern, void *direntry);
int bios_nextfile(void *direntry);
int bios_delete(const char *name);
int bios_undelete(const char *name);
int bios_rename(const char *from, const char *to);
int bios_format(const char *device);
int bios_cd(const char *path);
int bios_get_errno(void);
void *bios_SysMalloc(unsigned n);
void bios_InitCARD(int pad_enable);
void bios_StartCARD(void);
void bios_StopCARD(void);
int bios_card_write(int port, int sector, const void *buf);
int bios_card_read(int port, int sector, void *buf);
void bios_new_card(void);
void *bios_GetC0Table(void);
void *bios_GetB0Table(void);
void bios_ChangeClearPad(int value);
void bios_InitRCnt(void);
/* The kernel links the record itself into its chain, so the record has to stay in place until
   bios_SysDeqIntRP removes it. */
int bios_SysEnqIntRP(int priority, void *record);
void bios_SysInitMemory(void *start, unsigned size);
int bios_SysDeqIntRP(int priority, void *record);
int bios_ChangeClearRCnt(int counter, int value);

/* Turns interrupts off and returns whether they were on, so that a nested caller can tell whether
   to call ExitCriticalSection. */
int EnterCriticalSection(void);
void ExitCriticalSection(void);

/* ---- Helpers that need no BIOS ------------------------------------------ */
void *memcpy(void *d, const void *s, size_t n);
void *memmove(void *d, const void *s, size_t n);
void *memset(void *d, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
int strcmp(const char *a, const char *b);
char *strcpy(char *d, const char *s);

/* Formats like C's vsnprintf for %d %i %u %x %X %c %s %p and %%, with
   flags '-', '0', a width and the 'l' modifier; always terminates. */
int kv_vformat(char *buf, size_t size, const char *fmt, va_list ap);
/* Returns the length of the full text without the terminator, so a result of size or more means it
   was cut: "hello" with a size of 4 stores "hel" and returns 5. */
int kv_format(char *buf, size_t size, const char *fmt, ...);

#endif
