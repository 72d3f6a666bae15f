// Sums and products whose result, when both operands are NaNs, is the first
// operand's NaN. IEEE 754 leaves open which NaN an operation passes on, and
// a compiler may swap the operands of a commutative operation; x86 passes on
// its first source operand. Pinning the order makes a NaN's sign and payload,
// which the solution file and the discrepancy show ("-1.#IND", "1.#QNAN"),
// the same wherever and however the code is compiled. Division and
// subtraction are not commutative, so compilers keep their order anyway.
#pragma once

namespace tarvex {

// a + b, rounded; with two NaNs, a's.
inline double OrderedAdd(double a, double b)
{
#if defined(__x86_64__) && defined(__SSE2__)
    __asm__("addsd %1, %0" : "+x"(a) : "x"(b));
    return a;
#else
    return a + b;
#endif
}

// a * b, rounded; with two NaNs, a's.
inline double OrderedMultiply(double a, double b)
{
#if defined(__x86_64__) && defined(__SSE2__)
    __asm__("mulsd %1, %0" : "+x"(a) : "x"(b));
    return a;
#else
    return a * b;
#endif
}

} // namespace tarvex
