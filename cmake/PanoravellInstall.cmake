# What cmake --install puts where, one component per edition or part:
#   vst   the VST 2.x module in lib/vst/
#   lv2   the LV2 bundle, lib/lv2/Panoravell.lv2/ (its two binaries and
#         three Turtle files)
#   clap  the CLAP edition in lib/clap/ (its install() line is beside its
#         target, in src/formats/clap)
#   tool  the render tool, its man page and its bash completion
#   doc   the README and the licence text in share/doc/panoravell/
# The plug-in folders are the literal ones hosts scan (lib/lv2 is in lilv's
# default search path under /usr and /usr/local), not a multiarch one.
# tools/package.sh makes one Debian package panoravell-<component> of each
# component (doc excepted, which every package carries in its own way), so a
# new edition needs its install() lines here with a COMPONENT of its own and
# a stanza in debian/control.
if(NOT WIN32 AND TARGET Panoravell)
  install(TARGETS Panoravell LIBRARY DESTINATION ${PANORAVELL_INSTALL_VSTDIR} COMPONENT vst)
endif()

if(TARGET PanoravellLv2)
  set(_bundle lib/lv2/Panoravell.lv2)
  install(TARGETS PanoravellLv2Dsp PanoravellLv2Ui LIBRARY DESTINATION ${_bundle} COMPONENT lv2)
  install(FILES ${PANORAVELL_LV2_BUNDLE}/manifest.ttl ${PANORAVELL_LV2_BUNDLE}/panoravell.ttl
    ${PANORAVELL_LV2_BUNDLE}/presets.ttl DESTINATION ${_bundle} COMPONENT lv2)
endif()

if(TARGET panoravell)
  set(_tool ${PROJECT_SOURCE_DIR}/tools/panoravell)
  install(TARGETS panoravell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${PROJECT_BINARY_DIR}/panoravell.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${_tool}/panoravell-completion.bash RENAME panoravell
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions COMPONENT tool)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/panoravell COMPONENT doc)

# The package script reads the components from here.
get_cmake_property(_components COMPONENTS)
list(JOIN _components "\n" _components)
file(WRITE ${PROJECT_BINARY_DIR}/install-components.txt "${_components}\n")
