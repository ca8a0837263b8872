# Compiler settings shared by every target of the project.
#
# The signal path must give the same bits on every platform: each float
# multiply and add is rounded on its own (no fused multiply-add) and 32-bit x86
# computes on SSE2 rather than the x87's extended registers.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(PANORAVELL_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(PANORAVELL_SANITIZE)
  string(REPLACE ";" "," _panoravell_sanitizers "${PANORAVELL_SANITIZE}")
  add_compile_options(-fsanitize=${_panoravell_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_panoravell_sanitizers})
endif()
