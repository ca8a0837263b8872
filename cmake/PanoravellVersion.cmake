# The version lives in project() alone. From it come the generated header
# panoravell_version.h (the plug-in's answers, the Windows version record),
# the render tool's --version and the packages.
#
# Hosts keep the vendor version with their plug-in lists and compare it as a
# number, so it must only ever grow, and 2.2 keeps the 1000 it has always
# answered: major * 10000 + minor * 100 + patch, less the 19200 that puts 2.2
# at 1000 (2.2.1 answers 1001, 2.3 1100, 3.0 10800).
set(PANORAVELL_VERSION_PATCH 0)
if(NOT PROJECT_VERSION_PATCH STREQUAL "")
  set(PANORAVELL_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
if(PROJECT_VERSION_MINOR GREATER 99 OR PANORAVELL_VERSION_PATCH GREATER 99)
  message(FATAL_ERROR "The vendor version counts minor and patch up to 99 each, not ${PROJECT_VERSION}")
endif()
math(EXPR PANORAVELL_VENDOR_VERSION
  "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PANORAVELL_VERSION_PATCH} - 19200")
if(PANORAVELL_VENDOR_VERSION LESS 1000)
  message(FATAL_ERROR "Version ${PROJECT_VERSION} would answer a vendor version below 2.2's 1000")
endif()

set(PANORAVELL_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/PanoravellVersion.h.in
  ${PANORAVELL_GENERATED_DIR}/panoravell_version.h @ONLY)
