// Locale-independent conversions of number texts with the semantics of the C
// library's atof and atoi: leading blanks are skipped, the conversion stops
// at the first character that cannot continue the number, and a text without
// a number gives 0. GTK sets the process locale, so the C functions cannot be
// used for file data.
#pragma once

#include <cstddef>
#include <string_view>

namespace numtext {

// Decimal or hexadecimal floating-point text, "inf" and "nan" included;
// values beyond the double range give +-HUGE_VAL, as strtod does.
double toDouble(std::string_view text);

// Decimal integer text; values beyond the int range are clamped to it.
int toInt(std::string_view text);

// The number of pieces the text holds when cut at runs of the space
// character (only the space separates), counting at most `limit`.
std::size_t countPieces(std::string_view text, std::size_t limit);

}  // namespace numtext
