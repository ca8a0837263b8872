#include "core/Product.h"

namespace panoravell {

const char* ProductName() { return "Panoravell"; }
const char* ProductVersion() { return "2.2"; }
const char* VendorName() { return "Vorel Audio"; }

}  // namespace panoravell
