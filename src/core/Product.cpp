#include "core/Product.h"

#include "panoravell_version.h"

namespace panoravell {

const char* ProductName() { return "Panoravell"; }
const char* ProductVersion() { return PANORAVELL_VERSION_TEXT; }
int ProductVendorVersion() { return PANORAVELL_VENDOR_VERSION; }
const char* VendorName() { return "Vorel Audio"; }

}  // namespace panoravell
