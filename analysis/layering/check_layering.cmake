# Run by the test layering_check: cmake -DPROBE=... -DREADELF=... -DSOURCE_DIR=... -P this file.
# Fails (and names every offence) when
#  - the probe, which holds the window-free libraries whole, needs a window-side library;
#  - a source of a window-free library includes a window, drawing, theme, image or OWL/ATL header
#    or a header of the window side (foundation/ui, hostclient/ui);
#  - a source of the platform includes a header that is not the platform's own.
set(problems)

execute_process(COMMAND ${READELF} -d ${PROBE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROBE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "no NEEDED entries in ${PROBE}: the probe is not linked as expected")
endif()
foreach(entry IN LISTS needed)
  if(entry MATCHES "\\[(libplatform_(win_user|win_gdi|owl|atl|theme|images)\\.so)\\]")
    list(APPEND problems "the window-free libraries need ${CMAKE_MATCH_1}")
  endif()
endforeach()

set(window_include "^[ \t]*#[ \t]*include[ \t]*\"(platform/(win/user|win/gdi|owl|atl|theme|images)/|foundation/ui/|hostclient/ui/)")
foreach(dir foundation hostclient analysis document)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(source IN LISTS sources)
    if(source MATCHES "^(foundation|hostclient)/ui/" OR source MATCHES "/tests/")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "${window_include}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND problems "${source}: ${line}")
    endforeach()
  endforeach()
endforeach()

file(GLOB_RECURSE platform_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/platform/*.h
     ${SOURCE_DIR}/platform/*.cpp)
foreach(source IN LISTS platform_sources)
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"platform/")
      string(STRIP "${line}" line)
      list(APPEND problems "${source}: ${line}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
list(LENGTH needed count)
message(STATUS "layering intact (${count} libraries needed by the window-free libraries)")
