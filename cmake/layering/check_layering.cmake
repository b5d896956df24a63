# check_layering.cmake — the layering check over the sources (and, when given, a probe library).
#   cmake -DSOURCE_DIR=<tree> [-DPROBE=<shared object> -DREADELF=<readelf>] -P check_layering.cmake
# Fails, naming every offence, when
#  - the table itself is wrong (layering_rules.cmake: a USES entry without a line, a window-free
#    folder that may use a window folder);
#  - a header or source of a module or platform folder sits in a folder with no line;
#  - a source includes a header of a folder that its own folder may not use (every include written
#    "folder/file.h" whose first part is a top folder of the tree), host/ included;
#  - the probe (the window-free libraries linked whole) needs the library of a folder that is not
#    window-free.
# tests/ folders and the folders CARDYX_LAYER_UNCHECKED names are not read.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layering.cmake: SOURCE_DIR not given")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layering_rules.cmake)

cardyx_layer_table_problems(problems)

# Top folders an include may name: those of the table and the unchecked ones.
set(top_folders ${CARDYX_LAYER_UNCHECKED})
foreach(folder IN LISTS CARDYX_LAYER_FOLDERS)
  string(REGEX REPLACE "/.*" "" top "${folder}")
  list(APPEND top_folders ${top})
endforeach()
list(REMOVE_DUPLICATES top_folders)

# Every top folder of the tree but the unchecked ones, hidden ones and build trees.
file(GLOB tops RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(sources)
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${top} OR top IN_LIST CARDYX_LAYER_UNCHECKED
     OR top MATCHES "^[.]" OR EXISTS ${SOURCE_DIR}/${top}/CMakeCache.txt)
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  list(APPEND sources ${found})
endforeach()
foreach(source IN LISTS sources)
  if(source MATCHES "(^|/)tests/")
    continue()
  endif()
  cardyx_layer_of(${source} folder)
  if(folder STREQUAL "")
    list(APPEND problems "${source}: its folder has no line in cmake/layering/layering_rules.cmake")
    continue()
  endif()
  if(NOT DEFINED allowed_${folder})
    cardyx_layer_closure(${folder} closure)
    set(allowed_${folder} ${folder} ${closure})
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    string(REGEX REPLACE "/.*" "" included_top "${included}")
    if(NOT included_top IN_LIST top_folders)
      continue()  # a library's own header written with quotes
    endif()
    cardyx_layer_of(${included} included_folder)
    if(included_folder STREQUAL "")
      set(included_folder ${included_top})
    endif()
    if(NOT included_folder IN_LIST allowed_${folder})
      list(APPEND problems "${source}: #include \"${included}\" (${folder} may not use ${included_folder})")
    endif()
  endforeach()
endforeach()

if(PROBE)
  execute_process(COMMAND ${READELF} -d ${PROBE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${PROBE}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
  if(NOT needed)
    message(FATAL_ERROR "no NEEDED entries in ${PROBE}: the probe is not linked as expected")
  endif()
  foreach(entry IN LISTS needed)
    if(entry MATCHES "\\[lib([^]]+)\\.so[^]]*\\]")
      cardyx_layer_of_target(${CMAKE_MATCH_1} needed_folder)
      if(NOT needed_folder STREQUAL "" AND NOT CARDYX_LAYER_WINDOW_FREE_${needed_folder})
        list(APPEND problems "the window-free libraries need lib${CMAKE_MATCH_1}.so (${needed_folder})")
      endif()
    endif()
  endforeach()
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "layering intact (${count} sources read)")
