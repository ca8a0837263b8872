// Readable failure messages for the toolkit's geometry and colours.
#pragma once

#include <ostream>

#include "platform/geometry.h"

namespace panoravell {

inline void PrintTo(const CColor& c, std::ostream* os) {
  *os << "(" << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) { *os << "(" << p.h << "," << p.v << ")"; }
inline void PrintTo(const CRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

}  // namespace panoravell
