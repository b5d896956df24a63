# check_layering_test.cmake — the layering check fails on a wrong include for each of its rules.
#   cmake -DCHECK=<check_layering.cmake> -DREADELF=<readelf> -DWORK_DIR=<scratch folder>
#         -DWINDOW_LIBRARY=<a window library> -DWINDOW_FREE_LIBRARY=<a window-free library>
#         -P check_layering_test.cmake
# Each case writes a small tree of sources into WORK_DIR/<case>, runs the check over it and
# compares the outcome (and, for a failure, the offence named) with what the case expects.
cmake_minimum_required(VERSION 3.25)
set(failures)

# case(<name> <expect: PASS|FAIL> <text the failure must name> <file> <its one include> ...)
function(layering_case name expect offence)
  set(tree ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${tree})
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args file included)
    file(WRITE ${tree}/${file} "#include \"${included}\"\n")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} ${CASE_PROBE} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  if(expect STREQUAL "PASS" AND NOT rc EQUAL 0)
    list(APPEND failures "${name}: the check failed on a tree that keeps the layering:\n${text}")
  elseif(expect STREQUAL "FAIL")
    if(rc EQUAL 0)
      list(APPEND failures "${name}: the check passed")
    else()
      string(FIND "${text}" "${offence}" at)
      if(at EQUAL -1)
        list(APPEND failures "${name}: the failure does not name \"${offence}\":\n${text}")
      endif()
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# A tree that keeps every rule, including the files the check does not read.
layering_case(Clean PASS ""
  analysis/a.cpp "hostclient/kiv_interfaces.h"
  analysis/extlib/e.cpp "analysis/enum_ex_on_iterable.h"
  hostclient/ui/v.cpp "platform/win/user/winuser.h"
  hostclient/tests/t.cpp "host/kiv_host.h"
  foundation/f.cpp "platform/win/kernel/module.h"
  graph/g.cpp "foundation/ui/window_utils.h"
  graph/p.cpp "hostclient/kiv_interfaces.h"
  host/h.cpp "analysis/loop_event.h"
  platform/owl/o.cpp "platform/win/user/winuser.h")

# One wrong include per rule.
layering_case(HostclientIncludesAnalysis FAIL
  "hostclient/ui/v.cpp: #include \"analysis/loop_event.h\" (hostclient/ui may not use analysis)"
  hostclient/ui/v.cpp "analysis/loop_event.h")
layering_case(ModuleIncludesHost FAIL
  "analysis/a.cpp: #include \"host/kiv_host.h\" (analysis may not use host)"
  analysis/a.cpp "host/kiv_host.h")
layering_case(AnalysisIncludesWindowHeader FAIL
  "analysis/a.cpp: #include \"platform/win/gdi/wingdi.h\" (analysis may not use platform/win/gdi)"
  analysis/a.cpp "platform/win/gdi/wingdi.h")
layering_case(WindowFreeIncludesWindowSide FAIL
  "hostclient/c.cpp: #include \"foundation/ui/window_utils.h\" (hostclient may not use foundation/ui)"
  hostclient/c.cpp "foundation/ui/window_utils.h")
layering_case(AnalysisIncludesGraph FAIL
  "analysis/a.cpp: #include \"graph/mess_sys.h\" (analysis may not use graph)"
  analysis/a.cpp "graph/mess_sys.h")
layering_case(GraphIncludesAnalysis FAIL
  "graph/g.cpp: #include \"analysis/loop_event.h\" (graph may not use analysis)"
  graph/g.cpp "analysis/loop_event.h")
layering_case(LowerLayerIncludesHigher FAIL
  "foundation/f.cpp: #include \"hostclient/kiv_interfaces.h\" (foundation may not use hostclient)"
  foundation/f.cpp "hostclient/kiv_interfaces.h")
layering_case(PlatformIncludesModule FAIL
  "platform/com/x.cpp: #include \"foundation/qor_string.h\" (platform/com may not use foundation)"
  platform/com/x.cpp "foundation/qor_string.h")
layering_case(WindowFreePlatformIncludesWindowPlatform FAIL
  "platform/win/kernel/k.cpp: #include \"platform/win/user/winuser.h\""
  platform/win/kernel/k.cpp "platform/win/user/winuser.h")
layering_case(FolderWithoutALine FAIL
  "newfolder/n.cpp: its folder has no line"
  newfolder/n.cpp "foundation/qor_string.h")

# The probe rule: a window library among the needs of the window-free libraries.
set(CASE_PROBE -DPROBE=${WINDOW_LIBRARY} -DREADELF=${READELF})
layering_case(ProbeNeedsWindowLibrary FAIL "the window-free libraries need libplatform_win_user.so"
  foundation/f.cpp "platform/win/kernel/module.h")
set(CASE_PROBE -DPROBE=${WINDOW_FREE_LIBRARY} -DREADELF=${READELF})
layering_case(ProbeNeedsOnlyWindowFreeLibraries PASS ""
  foundation/f.cpp "platform/win/kernel/module.h")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "the layering check fails on each wrong include and passes the clean tree")
