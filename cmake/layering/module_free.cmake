# module_free.cmake — the check that a program of the stand-in host reaches the module only
# through the library it loads (libcardyx.so) and the interfaces declared in hostclient/.
#
# What a program links: its own link libraries; for a static library, everything it links in turn
# (its code lands in the program); for a shared library only its link interface (what it makes its
# users link), never what it links privately, which stays inside it. The program is module-free
# when none of that is a library of the module: a target named cardyx… that is not an interface
# target (cardyx_root_includes and cardyx_warnings carry no code).

# The targets `target` links, directly or through other targets (aliases resolved, LINK_ONLY
# unwrapped; other generator expressions and plain library names kept as names). With `whole`
# every target's own link libraries are followed; without it only those of static and object
# libraries (what ends up in `target`'s binary), a shared library passing on only its link
# interface.
function(cardyx_walk_links target whole out)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        set(item ${aliased})
      endif()
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND
       (whole OR item STREQUAL target OR type STREQUAL "STATIC_LIBRARY" OR
        type STREQUAL "OBJECT_LIBRARY"))
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND pending ${direct})
      endif()
    endif()
    get_target_property(iface ${item} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND pending ${iface})
    endif()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The targets `target` puts into its binary, directly or through static libraries and link
# interfaces.
function(cardyx_program_link_closure target out)
  cardyx_walk_links(${target} FALSE linked)
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# One problem line per library of the module that `target` links ("" when none).
function(cardyx_module_free_problems target out)
  set(problems)
  if(NOT TARGET ${target})
    list(APPEND problems "${target}: no such target to check")
  else()
    cardyx_program_link_closure(${target} linked)
    foreach(dep IN LISTS linked)
      if(NOT TARGET ${dep} OR NOT dep MATCHES "^cardyx")
        continue()
      endif()
      get_target_property(type ${dep} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND problems "${target} links the module's library ${dep}")
      endif()
    endforeach()
  endif()
  set(${out} ${problems} PARENT_SCOPE)
endfunction()
