# module_free_test.cmake — the module-free check of the host's programs (module_free.cmake) passes
# a program that reaches the module only through what it loads, and fails one that links a module
# library by each road a library reaches a program.
#   cmake -DMODULE_FREE=<module_free.cmake> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator>
#         -P module_free_test.cmake
# Each case is a small project (a program `vireonix`, a host library `Kiv` built on a module
# library, job libraries) configured in WORK_DIR/<case>; the check runs at its configure step.
cmake_minimum_required(VERSION 3.25)
set(failures)

# case(<name> <PASS|FAIL> <text the failure must name> <the project's target lines>)
function(module_free_case name expect offence lines)
  set(tree ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/a.cpp "int a() { return 1; }\n")
  file(WRITE ${tree}/main.cpp "int main() { return 0; }\n")
  file(WRITE ${tree}/CMakeLists.txt
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(module_free_case LANGUAGES CXX)\n"
       "include(${MODULE_FREE})\n"
       "add_library(cardyx_warnings INTERFACE)\n"
       "add_library(cardyx_foundation STATIC a.cpp)\n"
       "add_library(cardyx_document STATIC a.cpp)\n"
       "add_library(platform_win_user SHARED a.cpp)\n"
       "add_library(host_formula STATIC a.cpp)\n"
       "target_link_libraries(host_formula PUBLIC cardyx_foundation)\n"
       "add_library(Kiv SHARED a.cpp)\n"
       "add_executable(vireonix main.cpp)\n"
       "${lines}\n"
       "cardyx_module_free_problems(vireonix problems)\n"
       "if(problems)\n"
       "  list(JOIN problems \"\\n  \" text)\n"
       "  message(FATAL_ERROR \"Layering broken:\\n  \${text}\")\n"
       "endif()\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G ${GENERATOR}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  if(expect STREQUAL "PASS" AND NOT rc EQUAL 0)
    list(APPEND failures "${name}: the check failed on a module-free program:\n${text}")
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

# The host library keeps what it is built on to itself; interface targets carry no code.
module_free_case(Clean PASS ""
  "target_link_libraries(Kiv PUBLIC platform_win_user cardyx_warnings PRIVATE host_formula)
   add_library(vireonix_job STATIC a.cpp)
   target_link_libraries(vireonix_job PUBLIC Kiv PRIVATE cardyx_warnings)
   target_link_libraries(vireonix PRIVATE vireonix_job)")
# A job library that links a module library.
module_free_case(JobLinks FAIL "vireonix links the module's library cardyx_document"
  "target_link_libraries(Kiv PUBLIC platform_win_user)
   add_library(vireonix_job STATIC a.cpp)
   target_link_libraries(vireonix_job PUBLIC Kiv cardyx_document)
   target_link_libraries(vireonix PRIVATE vireonix_job)")
# The same linked privately by the job's static library: it still lands in the program.
module_free_case(JobLinksPrivately FAIL "vireonix links the module's library cardyx_document"
  "add_library(vireonix_job STATIC a.cpp)
   target_link_libraries(vireonix_job PRIVATE cardyx_document)
   target_link_libraries(vireonix PRIVATE vireonix_job)")
# A host library that hands a static library built on the module to its users.
module_free_case(HostHandsOn FAIL "vireonix links the module's library cardyx_foundation"
  "target_link_libraries(Kiv PUBLIC host_formula)
   target_link_libraries(vireonix PRIVATE Kiv)")
# The program itself.
module_free_case(ProgramLinks FAIL "vireonix links the module's library cardyx_document"
  "target_link_libraries(vireonix PRIVATE Kiv cardyx_document)")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
