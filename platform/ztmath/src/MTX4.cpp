/*
 * Multiplies row-major 4x4 matrices into a local array, copied out last so that overwriting an
 * input cannot spoil later sums.
 */
#include "ztmath/Math.h"

void MTX4_multiply(const double a[16], const double b[16], double result[16])
{
    double product[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
            product[row * 4 + col] = sum;
        }
    }
    for (int i = 0; i < 16; ++i) result[i] = product[i];
}
