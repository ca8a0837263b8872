# Tests are labelled with the layer they test (one or more of these) and,
# where it applies, with their kind: display (needs an X display), threads
# (run again under the thread sanitizer), golden, wine, stability, hosts (in
# real hosts: Ardour, jalv). Each layer
# has a target, tests_<layer>, that builds what its tests run, so that
#   cmake --build DIR --target tests_dsp && ctest --test-dir DIR -L dsp
# builds and runs the signal-path tests alone.
set(PANORAVELL_TEST_LAYERS core dsp toolkit editor support platform tool plugin)
if(PANORAVELL_TESTS)
  # Every layer's target exists, if empty, in every build.
  foreach(_layer IN LISTS PANORAVELL_TEST_LAYERS)
    add_custom_target(tests_${_layer})
  endforeach()
endif()

# panoravell_test_layer_targets(LAYERS layer... TARGETS target...)
# Makes the layers' tests_<layer> targets build the given targets.
function(panoravell_test_layer_targets)
  cmake_parse_arguments(ARG "" "" "LAYERS;TARGETS" ${ARGN})
  _panoravell_check_layers_later()
  foreach(layer IN LISTS ARG_LAYERS)
    if(NOT layer IN_LIST PANORAVELL_TEST_LAYERS)
      message(FATAL_ERROR "Unknown test layer '${layer}'; the layers are: ${PANORAVELL_TEST_LAYERS}")
    endif()
    add_dependencies(tests_${layer} ${ARG_TARGETS})
  endforeach()
endfunction()

# panoravell_add_test(NAME SOURCES... LAYER layer... [LIBRARIES ...] [LABELS kind...]
#                     [ARGS ...] [DEPENDS target...] [OWN_MAIN]
#                     [OWN_PROCESS case...] [PROPERTIES prop value...])
# Adds one GoogleTest executable and registers it with CTest as one test,
# labelled with its layers and kinds. DEPENDS names what the test runs besides
# its executable (the plug-in module); OWN_MAIN leaves out gtest_main.
# OWN_PROCESS names GoogleTest cases (Suite.Case) that each need a fresh
# process: each becomes a test of its own, NAME.Suite.Case, and NAME runs the
# rest. PROPERTIES are set on every test registered here.
function(panoravell_add_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" ""
    "SOURCES;LIBRARIES;LAYER;LABELS;ARGS;DEPENDS;OWN_PROCESS;PROPERTIES" ${ARGN})
  if(NOT ARG_LAYER)
    message(FATAL_ERROR "panoravell_add_test(${name}): name the LAYER it tests")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  panoravell_test_layer_targets(LAYERS ${ARG_LAYER} TARGETS ${name})

  set(_tests ${name})
  if(ARG_OWN_PROCESS)
    list(JOIN ARG_OWN_PROCESS ":" _others)
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS} --gtest_filter=-${_others})
    foreach(_case IN LISTS ARG_OWN_PROCESS)
      add_test(NAME ${name}.${_case} COMMAND ${name} ${ARG_ARGS} --gtest_filter=${_case})
      list(APPEND _tests ${name}.${_case})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  endif()
  set(_labels ${ARG_LAYER} ${ARG_LABELS})
  set_tests_properties(${_tests} PROPERTIES LABELS "${_labels}")
  if(ARG_PROPERTIES)
    set_tests_properties(${_tests} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()

# Every test of a folder that registers tests through the functions here
# names at least one layer; checked once the folder is read.
function(panoravell_check_test_layers)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_test IN LISTS _tests)
    get_test_property(${_test} LABELS _labels)
    set(_layered OFF)
    foreach(_label IN LISTS _labels)
      if(_label IN_LIST PANORAVELL_TEST_LAYERS)
        set(_layered ON)
      endif()
    endforeach()
    if(NOT _layered)
      message(FATAL_ERROR "Test ${_test} (${CMAKE_CURRENT_SOURCE_DIR}) has no layer label; "
        "the layers are: ${PANORAVELL_TEST_LAYERS}")
    endif()
  endforeach()
endfunction()
macro(_panoravell_check_layers_later)
  get_property(_checking DIRECTORY PROPERTY PANORAVELL_CHECKS_TEST_LAYERS)
  if(NOT _checking)
    set_property(DIRECTORY PROPERTY PANORAVELL_CHECKS_TEST_LAYERS ON)
    cmake_language(DEFER CALL panoravell_check_test_layers)
  endif()
endmacro()
