// Product identity, shared by the effect, the exception report and the news request.
#pragma once

namespace panoravell {

const char* ProductName();
const char* ProductVersion();

}  // namespace panoravell
