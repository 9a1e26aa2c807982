/* Fixed-point 3D helpers: angles in 1/4096 of a turn, matrices and vectors
   in 4.12 (4096 = 1.0), as the GTE takes them. */
#ifndef DEMO_MATH3D_H
#define DEMO_MATH3D_H

#include <stdint.h>

#define ONE 4096

typedef struct {
    int32_t m[3][3];
} Matrix;

typedef struct {
    int32_t x, y, z;
} Vec;

/* Builds the sine table; call once before the rest. */
void math_init(void);
int32_t isin(int32_t angle);
int32_t icos(int32_t angle);

/* Rotation about X, then Y, then Z. */
void matrix_rotation(Matrix *out, int32_t ax, int32_t ay, int32_t az);
void matrix_multiply(Matrix *out, const Matrix *a, const Matrix *b);
Vec matrix_apply(const Matrix *m, Vec v);

#endif
