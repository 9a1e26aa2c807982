/* The geometry engine (coprocessor 2) from C: register moves and commands.
   Each move is followed by the gap the engine needs before the value is
   used; reads cover the load delay. */
#ifndef DEMO_GTE_H
#define DEMO_GTE_H

#include <stdint.h>

#include "math3d.h"

#define GTE_WRITE(reg, value) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop\n\tnop" ::"r"((uint32_t)(value)))
#define GTE_CONTROL(reg, value) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop\n\tnop" ::"r"((uint32_t)(value)))
#define GTE_READ(reg)                                                          \
    ({                                                                         \
        uint32_t v_;                                                           \
        __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(v_));              \
        v_;                                                                    \
    })
#define GTE_COMMAND(word) __asm__ volatile("nop\n\tnop\n\tcop2 " #word)

#define GTE_RTPS() GTE_COMMAND(0x0180001)
#define GTE_RTPT() GTE_COMMAND(0x0280030)
#define GTE_NCLIP() GTE_COMMAND(0x1400006)
#define GTE_AVSZ3() GTE_COMMAND(0x158002D)
#define GTE_AVSZ4() GTE_COMMAND(0x168002E)
#define GTE_NCCS() GTE_COMMAND(0x108041B)
#define GTE_DPCS() GTE_COMMAND(0x0780010)

static inline uint32_t gte_pair(int32_t low, int32_t high)
{
    return (uint32_t)(low & 0xFFFF) | (uint32_t)high << 16;
}

/* Rotation matrix and translation of the next transformations. */
static inline void gte_set_rotation(const Matrix *m, Vec translation)
{
    GTE_CONTROL(0, gte_pair(m->m[0][0], m->m[0][1]));
    GTE_CONTROL(1, gte_pair(m->m[0][2], m->m[1][0]));
    GTE_CONTROL(2, gte_pair(m->m[1][1], m->m[1][2]));
    GTE_CONTROL(3, gte_pair(m->m[2][0], m->m[2][1]));
    GTE_CONTROL(4, m->m[2][2] & 0xFFFF);
    GTE_CONTROL(5, translation.x);
    GTE_CONTROL(6, translation.y);
    GTE_CONTROL(7, translation.z);
}

/* Light direction rows (light matrix) for the lighting commands. */
static inline void gte_set_light(const Matrix *m)
{
    GTE_CONTROL(8, gte_pair(m->m[0][0], m->m[0][1]));
    GTE_CONTROL(9, gte_pair(m->m[0][2], m->m[1][0]));
    GTE_CONTROL(10, gte_pair(m->m[1][1], m->m[1][2]));
    GTE_CONTROL(11, gte_pair(m->m[2][0], m->m[2][1]));
    GTE_CONTROL(12, m->m[2][2] & 0xFFFF);
}

/* Light colours (columns: one light each) and the ambient colour. */
static inline void gte_set_light_colours(const Matrix *m, Vec ambient)
{
    GTE_CONTROL(13, ambient.x);
    GTE_CONTROL(14, ambient.y);
    GTE_CONTROL(15, ambient.z);
    GTE_CONTROL(16, gte_pair(m->m[0][0], m->m[0][1]));
    GTE_CONTROL(17, gte_pair(m->m[0][2], m->m[1][0]));
    GTE_CONTROL(18, gte_pair(m->m[1][1], m->m[1][2]));
    GTE_CONTROL(19, gte_pair(m->m[2][0], m->m[2][1]));
    GTE_CONTROL(20, m->m[2][2] & 0xFFFF);
}

static inline void gte_load_v0(Vec v)
{
    GTE_WRITE(0, gte_pair(v.x, v.y));
    GTE_WRITE(1, v.z);
}
static inline void gte_load_v1(Vec v)
{
    GTE_WRITE(2, gte_pair(v.x, v.y));
    GTE_WRITE(3, v.z);
}
static inline void gte_load_v2(Vec v)
{
    GTE_WRITE(4, gte_pair(v.x, v.y));
    GTE_WRITE(5, v.z);
}

#endif
