# layering_rules.cmake — which folder may use which: the one table behind every layering check.
#
# One line per folder of the module and of the platform:
#   cardyx_layer(<folder> [TARGET <library>] [WINDOW_FREE] USES <folder>...)
# <folder> is a path from the repository root; a file belongs to the longest folder of the table
# that holds it (analysis/extlib/x.h belongs to analysis/extlib, not to analysis). USES names the
# folders it uses directly; it may also use whatever those use, and so on down. To use a folder is
# to include its headers and to link its library. WINDOW_FREE marks a folder that includes and links no window, drawing, theme,
# image or OWL/ATL code; its USES may name only window-free folders.
# Not in the table, and not checked: tests/ folders, the stand-in host (host/), test support
# (testsuite/), benchmarks (bench/), fuzz harnesses (fuzz/), examples/, scripts/ and cmake/. Nothing in the table may
# include host/: no line names it.
#
# How a new folder joins: add its cardyx_layer line below, after the folders it uses, naming only
# what the layering allows. A source folder of the module that has no line fails the check.
# The allowed direction:
#   platform <- foundation <- hostclient <- analysis <- document <- commands
#   graph, tableview, tracedraw, controls <- views <- workflow
# analysis and document are WINDOW_FREE.
#
# Written as a macro so that it can be included both by the build (cmake/layering/CMakeLists.txt)
# and by the check run as a script (check_layering.cmake).
macro(cardyx_layer folder)
  cmake_parse_arguments(_layer "WINDOW_FREE" "TARGET" "USES" ${ARGN})
  list(APPEND CARDYX_LAYER_FOLDERS ${folder})
  set(CARDYX_LAYER_USES_${folder} ${_layer_USES})
  set(CARDYX_LAYER_TARGET_${folder} ${_layer_TARGET})
  set(CARDYX_LAYER_WINDOW_FREE_${folder} ${_layer_WINDOW_FREE})
endmacro()

set(CARDYX_LAYER_FOLDERS)

# ---- The stand-in platform: it uses nothing of the module.
cardyx_layer(platform/base       TARGET platform_base       WINDOW_FREE USES)
cardyx_layer(platform/com        TARGET platform_com        WINDOW_FREE USES platform/base)
cardyx_layer(platform/win/kernel TARGET platform_win_kernel WINDOW_FREE USES platform/com)
cardyx_layer(platform/rc         TARGET platform_rc_lib     WINDOW_FREE USES platform/win/kernel)
cardyx_layer(platform/win/gdi    TARGET platform_win_gdi    USES platform/win/kernel)
cardyx_layer(platform/images     TARGET platform_images     USES platform/win/gdi)
cardyx_layer(platform/theme      TARGET platform_theme      USES platform/win/gdi)
cardyx_layer(platform/win/user   TARGET platform_win_user   USES platform/images platform/theme)
cardyx_layer(platform/owl        TARGET platform_owl        USES platform/win/user)
cardyx_layer(platform/atl        TARGET platform_atl        USES platform/win/user)

# ---- The module, bottom-up.
cardyx_layer(foundation          TARGET cardyx_foundation    WINDOW_FREE USES platform/win/kernel)
cardyx_layer(foundation/storage  TARGET cardyx_storage       WINDOW_FREE USES foundation)
cardyx_layer(foundation/ui       TARGET cardyx_foundation_ui USES foundation platform/owl)
cardyx_layer(hostclient          TARGET cardyx_hostclient    WINDOW_FREE USES foundation)
cardyx_layer(hostclient/ui       TARGET cardyx_hostclient_ui USES hostclient foundation/ui)
# The curve fits include the analysis engine's header-only float-sequence adapter
# (analysis/enum_ex_on_iterable.h); the analysis library links them, never the reverse.
cardyx_layer(analysis/extlib     TARGET cardyx_extlib        WINDOW_FREE USES hostclient analysis)
cardyx_layer(analysis            TARGET cardyx_analysis      WINDOW_FREE
             USES hostclient analysis/extlib)
cardyx_layer(document            TARGET cardyx_document      WINDOW_FREE USES analysis hostclient)
# The document's window side: the control program launcher.
cardyx_layer(document/ui         TARGET cardyx_document_ui   USES document platform/win/user)
# The scriptable commands.
cardyx_layer(commands            TARGET cardyx_commands      WINDOW_FREE USES document analysis)
# The XY graph library: window side, beside the analysis engine (which never uses it).
cardyx_layer(graph               TARGET cardyx_graph         USES hostclient foundation/ui)
# The UI controls: the window side's dialog base, resource images, image buttons and balloon tips.
cardyx_layer(controls            TARGET cardyx_controls
             USES foundation/ui hostclient/ui platform/owl platform/atl platform/images
                  platform/theme)
# The trace drawing library: data panes, lanes, scrolling and zoom, over the graph library's
# scales; its data windows' zoom control is built from the controls' themed gadgets; a preview's
# scratch recording is kept in the foundation's scratch storage.
cardyx_layer(tracedraw           TARGET cardyx_tracedraw     USES graph hostclient foundation/ui
                                                             controls foundation/storage)
# The table view framework: table interfaces and the grid control, over the controls (the
# toggle's gadget window, PNG loading) and the host client's window library.
cardyx_layer(tableview           TARGET cardyx_tableview     USES controls hostclient/ui)
# The module's views: the view bases, the graph views and the relation plots, over the graph,
# table, trace-drawing and controls libraries, the document they read and the commands they send.
cardyx_layer(views               TARGET cardyx_views
             USES graph tableview tracedraw controls document commands hostclient/ui)
# The guided workflow's window side: the step pages over the controls, the document's window-free
# workflow rules, the scriptable commands they send and the trace drawing's sampling pane.
cardyx_layer(workflow            TARGET cardyx_workflow      USES views controls document commands
                                                             tracedraw document/ui)
# The built-in self-tests and their support (the support lives under testsuite/ but is module code:
# it is linked into libcardyx.so and checked like any module folder).
cardyx_layer(selftest            TARGET cardyx_selftest      WINDOW_FREE USES analysis)
cardyx_layer(testsuite/unittesthelperlib TARGET cardyx_unittesthelper WINDOW_FREE USES selftest)
# The five calculation tests run the support's standard routines, so they sit above the support.
cardyx_layer(selftest/calculations TARGET cardyx_selftest_calculations WINDOW_FREE
             USES testsuite/unittesthelperlib)
cardyx_layer(resources           TARGET cardyx_resources     WINDOW_FREE USES platform/win/kernel)
# The module's shell: names every class object of the folders below it, in registration order.
cardyx_layer(module              TARGET cardyx
             USES selftest/calculations testsuite/unittesthelperlib document document/ui analysis
                  commands graph
                  tracedraw controls tableview views workflow hostclient/ui
                  foundation/storage resources platform/atl)

# Folders outside the table (see above). A module folder is any other top-level folder; a table
# folder inside an unchecked one (testsuite/unittesthelperlib) is checked all the same.
set(CARDYX_LAYER_UNCHECKED host testsuite bench fuzz examples scripts cmake)

# Programs of the stand-in host that reach the module only through the library they load
# (libcardyx.so) and the interfaces of hostclient/: whatever they link, their job libraries
# included, holds no library of the module (module_free.cmake).
set(CARDYX_MODULE_FREE_TARGETS vireonix)

# ---- Queries over the table (used by the checks) -------------------------------------------------

# The folders `folder` may use: its USES, what those use, and so on (not `folder` itself).
function(cardyx_layer_closure folder out)
  set(pending ${CARDYX_LAYER_USES_${folder}})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    list(APPEND pending ${CARDYX_LAYER_USES_${item}})
  endwhile()
  list(REMOVE_ITEM seen ${folder})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The table folder that holds `path` (a path from the repository root): the longest folder of the
# table that is `path` or a parent of it; "" when none does.
function(cardyx_layer_of path out)
  set(best "")
  set(best_length 0)
  foreach(folder IN LISTS CARDYX_LAYER_FOLDERS)
    string(LENGTH "${folder}" length)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best_length)
      set(best ${folder})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The table folder whose library is `target`; "" when none.
function(cardyx_layer_of_target target out)
  set(found "")
  foreach(folder IN LISTS CARDYX_LAYER_FOLDERS)
    if(CARDYX_LAYER_TARGET_${folder} STREQUAL target)
      set(found ${folder})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Problems of the table itself: a USES entry that is not a folder of the table, or a WINDOW_FREE
# folder that may use a folder which is not.
function(cardyx_layer_table_problems out)
  set(problems)
  foreach(folder IN LISTS CARDYX_LAYER_FOLDERS)
    foreach(used IN LISTS CARDYX_LAYER_USES_${folder})
      if(NOT used IN_LIST CARDYX_LAYER_FOLDERS)
        list(APPEND problems "layering table: ${folder} uses ${used}, which has no line")
      endif()
    endforeach()
    if(CARDYX_LAYER_WINDOW_FREE_${folder})
      cardyx_layer_closure(${folder} closure)
      foreach(used IN LISTS closure)
        if(NOT CARDYX_LAYER_WINDOW_FREE_${used})
          list(APPEND problems "layering table: window-free ${folder} may use ${used}")
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} ${problems} PARENT_SCOPE)
endfunction()
