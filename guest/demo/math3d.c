/*
 * Sine and cosine both read one quarter-wave table that math_init fills, and the rotation matrices
 * are built from them. Until math_init has run the table is all zeros, so isin returns 0 for every
 * angle. Matrix products are summed in 32 bits, then shifted right by 12 to return to 4.12.
 */
#include "math3d.h"

/* A quarter wave of sine, 0 .. 1024 (a quarter turn), in 4.12. */
static int16_t quarter[1025];

void math_init(void)
{
    /* s(n+1) = 2 cos(d) s(n) - s(n-1) with d = 1/4096 turn, in 2.30. */
    const int64_t k = 2147481121;   /* 2 cos(2 pi / 4096) in 2.30 */
    int64_t previous = 0, current = 1647099;   /* sin(2 pi / 4096) in 2.30 */
    quarter[0] = 0;
    for (int n = 1; n <= 1024; n++) {
        /* Dropping 18 bits takes 2.30 to 4.12, and adding half first rounds to nearest: 1647099
           becomes 6. */
        quarter[n] = (int16_t)((current + (1 << 17)) >> 18);
        const int64_t next = ((k * current + (1 << 29)) >> 30) - previous;
        previous = current;
        current = next;
    }
    quarter[1024] = ONE;
}

int32_t isin(int32_t angle)
{
    /* The mask wraps negative angles too: -1024 becomes 3072, which gives -quarter[1024] = -4096. */
    const int32_t a = angle & 4095;
    if (a <= 1024) return quarter[a];
    if (a <= 2048) return quarter[2048 - a];
    if (a <= 3072) return -quarter[a - 2048];
    return -quarter[4096 - a];
}

int32_t icos(int32_t angle) { return isin(angle + 1024); }

void matrix_multiply(Matrix *out, const Matrix *a, const Matrix *b)
{
    /* Built in a local so that out may be a or b. */
    Matrix r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r.m[i][j] = (a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j]) >> 12;
    *out = r;
}

void matrix_rotation(Matrix *out, int32_t ax, int32_t ay, int32_t az)
{
    const int32_t sx = isin(ax), cx = icos(ax), sy = isin(ay), cy = icos(ay), sz = isin(az), cz = icos(az);
    const Matrix rx = {{{ONE, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Matrix ry = {{{cy, 0, sy}, {0, ONE, 0}, {-sy, 0, cy}}};
    const Matrix rz = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, ONE}}};
    Matrix t;
    /* Vectors are columns, so the rightmost factor, rx, acts first. */
    matrix_multiply(&t, &ry, &rx);
    matrix_multiply(out, &rz, &t);
}

Vec matrix_apply(const Matrix *m, Vec v)
{
    Vec r;
    r.x = (m->m[0][0] * v.x + m->m[0][1] * v.y + m->m[0][2] * v.z) >> 12;
    r.y = (m->m[1][0] * v.x + m->m[1][1] * v.y + m->m[1][2] * v.z) >> 12;
    r.z = (m->m[2][0] * v.x + m->m[2][1] * v.y + m->m[2][2] * v.z) >> 12;
    return r;
}
