// Product identity, shared by the effect, the exception report and the news request.
#pragma once

namespace panoravell {

const char* ProductName();
const char* ProductVersion();
/// The effect's answer to effGetVendorVersion, from the same version.
int ProductVendorVersion();
/// The maker, as hosts list it.
const char* VendorName();

}  // namespace panoravell
