/* A small formatter, so that programs can build text without the BIOS. */
#include "kivo.h"

/* Cursor shared by put and put_padded. len counts every character produced, stored or not, so it
   may pass size and becomes the return value of kv_vformat. */
typedef struct {
    char *buf;
    size_t size;
    size_t len;
} Out;

static void put(Out *o, char c)
{
    /* The + 1 reserves the last byte for the terminator: a size of 4 stores at 0, 1 and 2 only,
       and a size of 0 stores nothing. */
    if (o->len + 1 < o->size) o->buf[o->len] = c;
    o->len++;
}

static void put_padded(Out *o, const char *s, size_t n, int width, int left, char pad)
{
    /* The width is a minimum, so longer text goes out whole. */
    int fill = width > (int)n ? width - (int)n : 0;
    if (!left) while (fill-- > 0) put(o, pad);
    while (n--) put(o, *s++);
    /* Zeros after the digits would change the number, so the right side is filled with spaces
       whatever pad says. */
    if (left) while (fill-- > 0) put(o, ' ');
}

int kv_vformat(char *buf, size_t size, const char *fmt, va_list ap)
{
    Out o = { buf, size, 0 };
    for (; *fmt; fmt++) {
        if (*fmt != '%') { put(&o, *fmt); continue; }
        fmt++;
        int left = 0;
        char pad = ' ';
        for (;; fmt++) {
            if (*fmt == '-') left = 1;
            else if (*fmt == '0') pad = '0';
            else break;
        }
        int width = 0;
        while (*fmt >= '0' && *fmt <= '9') width = width * 10 + (*fmt++ - '0');
        /* long and int are both 32 bits on this target, so the modifier can be skipped without
           changing how the argument is fetched. */
        if (*fmt == 'l') fmt++;
        /* Filled from the end backwards, lowest digit first. The longest text, -2147483648, takes
           11 of the 12 bytes. */
        char digits[12];
        size_t n = 0;
        switch (*fmt) {
        case 'd': case 'i': {
            int v = va_arg(ap, int);
            /* Negating as unsigned avoids signed overflow: the lowest int gives 0x80000000. */
            uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
            do { digits[sizeof digits - 1 - n++] = (char)('0' + u % 10); u /= 10; } while (u);
            if (v < 0) digits[sizeof digits - 1 - n++] = '-';
            /* The sign is already part of the text, so zeros would land in front of it; a negative
               number is padded with spaces instead. */
            put_padded(&o, digits + sizeof digits - n, n, width, left, v < 0 && pad == '0' ? ' ' : pad);
            break;
        }
        case 'u': case 'x': case 'X': case 'p': {
            uint32_t u = *fmt == 'p' ? (uint32_t)(uintptr_t)va_arg(ap, void *) : va_arg(ap, uint32_t);
            unsigned base = *fmt == 'u' ? 10 : 16;
            const char *set = *fmt == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            do { digits[sizeof digits - 1 - n++] = set[u % base]; u /= base; } while (u);
            put_padded(&o, digits + sizeof digits - n, n, width, left, pad);
            break;
        }
        case 'c': {
            char c = (char)va_arg(ap, int);
            put_padded(&o, &c, 1, width, left, ' ');
            break;
        }
        case 's': {
            const char *s = va_arg(ap, const char *);
            if (!s) s = "(null)";
            put_padded(&o, s, strlen(s), width, left, ' ');
            break;
        }
        case '%':
            put(&o, '%');
            break;
        case 0:
            /* Steps back so that the loop's own fmt++ lands on the terminator again and ends the
               loop instead of running past it. */
            fmt--;
            break;
        default:
            put(&o, '%');
            put(&o, *fmt);
            break;
        }
    }
    if (size) buf[o.len < size ? o.len : size - 1] = 0;
    return (int)o.len;
}

int kv_format(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = kv_vformat(buf, size, fmt, ap);
    va_end(ap);
    return n;
}
