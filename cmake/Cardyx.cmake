# Shared build helpers: one static library per folder, one test executable per library.

find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# Warnings apply to the project's own code only; CARDYX_WERROR (scripts/test.sh and so CI turn it
# on) makes them errors. Off by default, so that a new compiler's new warning does not stop a user's
# build.
option(CARDYX_WERROR "Treat compiler warnings as errors" OFF)
add_library(cardyx_warnings INTERFACE)
target_compile_options(cardyx_warnings INTERFACE -Wall -Wextra)
if(CARDYX_WERROR)
  target_compile_options(cardyx_warnings INTERFACE -Werror)
endif()

# CARDYX_SANITIZE builds everything (libraries, tests, host) with AddressSanitizer and
# UndefinedBehaviorSanitizer, with GCC or Clang; any finding ends the process with an error
# (scripts/test.sh --sanitize uses CARDYX_FUZZ below, which instruments the same way and more).
# Suppressions, each with its reason: cmake/sanitizers/.
option(CARDYX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CARDYX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# CARDYX_FUZZ (Clang only) instruments everything for libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer and adds the harnesses of fuzz/: the build of scripts/test.sh
# --sanitize, whose tests run over the same instrumented libraries the harnesses fuzz
# (scripts/fuzz.sh).
option(CARDYX_FUZZ "Build the libFuzzer harnesses of fuzz/ (Clang)" OFF)
if(CARDYX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CARDYX_FUZZ needs Clang (CXX=clang++ CC=clang)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every project file includes from the repository root: #include "foundation/qor_string.h".
add_library(cardyx_root_includes INTERFACE)
target_include_directories(cardyx_root_includes INTERFACE ${PROJECT_SOURCE_DIR})

# cardyx_library(NAME <target> [ALIAS <ns::name>] SOURCES ... [STATIC|SHARED]
#                [DEPS ...] [PRIVATE_DEPS ...])
# SOURCES names every source of the library (relative to the calling folder); no globs.
function(cardyx_library)
  cmake_parse_arguments(ARG "STATIC;SHARED" "NAME;ALIAS" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  # The kind comes from the call, else from the folder's CARDYX_LIBRARY_TYPE, else STATIC.
  set(kind STATIC)
  if(CARDYX_LIBRARY_TYPE)
    set(kind ${CARDYX_LIBRARY_TYPE})
  endif()
  if(ARG_STATIC)
    set(kind STATIC)
  elseif(ARG_SHARED)
    set(kind SHARED)
  endif()
  if(NOT sources)
    message(FATAL_ERROR "cardyx_library(${ARG_NAME}): no SOURCES")
  endif()
  add_library(${ARG_NAME} ${kind} ${sources})
  if(ARG_ALIAS)
    add_library(${ARG_ALIAS} ALIAS ${ARG_NAME})
  endif()
  target_link_libraries(${ARG_NAME} PUBLIC cardyx_root_includes ${ARG_DEPS}
                                    PRIVATE cardyx_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# CARDYX_TESTS_PER_PROGRAM registers each test program with ctest as shards of about
# CARDYX_SHARD_CASES cases, each shard running its cases one after another in one process
# (cmake/run_test_program.sh), instead of one process per case. The sanitizer run turns it on:
# there a process's start and its leak check at exit cost about a CPU-second, more than most
# cases, and a finding still names the case it happened in (the program's last "[ RUN ]" line).
# The shards run in parallel, so no ctest test waits on a whole program's cases one after another.
# A case that fails in its shard is run again alone, as the normal run runs every case in a
# process of its own.
option(CARDYX_TESTS_PER_PROGRAM "Register each test program with ctest as one test" OFF)
set(CARDYX_SHARD_CASES 20 CACHE STRING "About how many cases a shard of a whole program runs")

# CARDYX_TEST_COMPILE_OPTIONS: options for the test programs' own sources only, after the build
# type's (the libraries they test are built as configured). The test sources are about 60 % of the
# compile time, most of it optimising their expectations; scripts/test.sh builds them at -O1 (-O0
# and without the fuzzer's coverage in the sanitizer build, which checks at least as much there).
set(CARDYX_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options for the test programs' own sources")

# CARDYX_UNITY_TESTS: the test programs' own sources are compiled in unity batches of this many
# files (one translation unit includes them one after the other), so that GoogleTest's, the
# standard library's and the project's headers are parsed once a batch instead of once a file.
# From cold (GCC, the test sources -O1, -g0) their objects took 1,486 CPU-seconds file by file
# and 541 in batches of 16 (the longest batch 47 s); on a busier machine, 596 in batches of 8
# against 518 in batches of 16; in the sanitizer build (Clang, instrumented, the test sources
# -O0) 1,150 file by file and 452 in batches of 16. 0 or OFF compiles each file on its own; ON
# means 16. The libraries are never batched. In a batch, what one file declares is seen by the
# files after it: a file whose helpers share names with another's, or that has a using-directive,
# keeps them in a namespace named after the file; no file leaves a macro defined; and a call that
# another file's headers could give a closer overload names the one it means by its argument's
# type. A file that must stand alone (it replaces the global operator new/delete) has
# SKIP_UNITY_BUILD_INCLUSION next to its program's sources, with its reason.
set(CARDYX_UNITY_TESTS 16 CACHE STRING "Unity batch size of the test sources (0 or OFF: none)")

# cardyx_tests(NAME <exe> SOURCES ... DEPS ...)
# One GoogleTest executable, its cases registered with ctest one by one (or as one test: above).
function(cardyx_tests)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    message(FATAL_ERROR "cardyx_tests(${ARG_NAME}): no SOURCES")
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE cardyx_root_includes cardyx_warnings ${ARG_DEPS}
                                            GTest::gmock GTest::gtest GTest::gtest_main)
  target_compile_options(${ARG_NAME} PRIVATE ${CARDYX_TEST_COMPILE_OPTIONS})
  if(CARDYX_UNITY_TESTS)
    if(CARDYX_UNITY_TESTS MATCHES "^[0-9]+$")
      set(batch ${CARDYX_UNITY_TESTS})
    else()
      set(batch 16)
    endif()
    set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    # GCC takes a batched file for a header and then warns of every test whose fixture is in an
    # anonymous namespace; in a source file of its own (as each test file is written) that is fine.
    target_compile_options(${ARG_NAME} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(CARDYX_TESTS_PER_PROGRAM)
    # The program in shards (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX), each shard
    # whole in a process of its own and a ctest test of its own, so that ctest runs them in
    # parallel: about CARDYX_SHARD_CASES cases a shard, counted from the test macros of the
    # sources (a parameterised case counts once; the count is read again when a source changes).
    set(cases 0)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE)
      if(EXISTS ${path})
        file(READ ${path} text)
        string(REGEX MATCHALL "\n(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(" found "${text}")
        list(LENGTH found n)
        math(EXPR cases "${cases} + ${n}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
      endif()
    endforeach()
    math(EXPR shards "(${cases} + ${CARDYX_SHARD_CASES} - 1) / ${CARDYX_SHARD_CASES}")
    if(shards LESS 1)
      set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      set(name ${ARG_NAME})
      if(shards GREATER 1)
        set(name ${ARG_NAME}/${shard}-of-${shards})
      endif()
      add_test(NAME ${name}
               COMMAND ${PROJECT_SOURCE_DIR}/cmake/run_test_program.sh $<TARGET_FILE:${ARG_NAME}>)
      set_tests_properties(${name} PROPERTIES TIMEOUT 1800 ENVIRONMENT
                           "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${ARG_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
