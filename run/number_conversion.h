// The value of a number's text, independent of the locale.
#pragma once

namespace tarvex {

// The value of the longest leading part of [first, last) that forms a decimal
// floating-point number (optional sign, digits with at most one point and at
// least one digit, optional exponent with at least one digit), or +0.0 when
// no leading part does. Correctly rounded to double. A magnitude beyond the
// double range gives the infinity of the text's sign; one that rounds below
// the smallest normal double gives 0 of the text's sign: no subnormal value
// is ever returned. The decimal separator is always the point.
double NumberTextValue(const char* first, const char* last);

} // namespace tarvex
