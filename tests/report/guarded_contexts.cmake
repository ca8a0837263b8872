# Writes OUT: one line "Context", for each guarded section, Guarded("Context",
# in the sources under ROOT, sorted. The report's test checks that its table
# of operations reaches every one of them.
file(GLOB_RECURSE SOURCES ${ROOT}/*.cpp ${ROOT}/*.h ${ROOT}/*.inl)
# The LV2 and CLAP editions' own sections live in their modules, which their
# own tests drive; this table covers the effect and the editor.
list(FILTER SOURCES EXCLUDE REGEX "/formats/(lv2|clap)/")
set(_contexts "")
foreach(_source IN LISTS SOURCES)
  file(READ ${_source} _text)
  string(REGEX MATCHALL "Guarded\\(\"[^\"]+\"" _found "${_text}")
  foreach(_call IN LISTS _found)
    string(REGEX REPLACE "^Guarded\\(\"([^\"]+)\"$" "\\1" _context "${_call}")
    list(APPEND _contexts ${_context})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES _contexts)
list(SORT _contexts)
set(_lines "")
foreach(_context IN LISTS _contexts)
  string(APPEND _lines "\"${_context}\",\n")
endforeach()
file(WRITE ${OUT}.tmp "${_lines}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
