#include "support/NumberText.h"

#include <cmath>
#include <cstring>

namespace panoravell {

void EightCharacterNumber(float value, char* text) {
  constexpr int kWidth = 8;
  double v = value;
  // Not a number has no digits to show; treating it as huge keeps the
  // digit loop below away from converting a NaN to an integer.
  if (std::isnan(v)) {
    std::strcpy(text, "Huge!");
    return;
  }
  const bool negative = v < 0.0;
  int count = 0;
  if (negative) {
    v = -v;
    ++count;
    if (v > 9999999.0) {
      std::strcpy(text, "Huge!");
      return;
    }
  } else if (v > 99999999.0) {
    std::strcpy(text, "Huge!");
    return;
  }

  char integer[kWidth + 1];
  int pos = kWidth;
  integer[pos] = 0;
  integer[--pos] = '.';
  ++count;
  double n = std::floor(v);
  do {
    integer[--pos] = static_cast<char>('0' + static_cast<int>(std::fmod(n, 10.0)));
    n /= 10.0;
    ++count;
  } while (n >= 1.0 && count < kWidth);
  if (negative) integer[--pos] = '-';
  std::strcpy(text, integer + pos);
  if (count >= kWidth) return;

  const int remaining = kWidth - count;
  double m = std::fmod(v, 1.0) * std::pow(10.0, remaining);
  char* fraction = text + std::strlen(text);
  for (int i = remaining - 1; i >= 0; --i) {
    if (m <= 0.0) {
      fraction[i] = '0';
    } else {
      fraction[i] = static_cast<char>('0' + static_cast<int>(std::fmod(m, 10.0)));
      m /= 10.0;
    }
  }
  fraction[remaining] = 0;
}

}  // namespace panoravell
