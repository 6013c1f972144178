# How a library of the engine is made. Adding a subsystem is one call of
# vn_add_subsystem in the root CMakeLists.txt (and its registration function in
# app/'s one ordered list): the call makes the static library from every source
# under its folder, its test program from tests/<folder>/, and its place in the
# engine target that the program and the benchmarks link.

set(VN_WARNINGS -Wall -Wextra)
# The release preset (GCC, what developers build) and CI's build (the asan
# preset, Clang) turn every warning into an error, so that none lands: a
# warning today is a fault or a reader's doubt tomorrow. GCC's optimiser warns
# of more at -O3 (a Release build): mend such a warning at our call that leads
# to it, even when it points into the standard library.
option(VN_WERROR "Treat compiler warnings as errors" OFF)
if(VN_WERROR)
  list(APPEND VN_WARNINGS -Werror)
endif()

# lld links the test programs, each of which holds the whole engine, several
# times faster than the default linker; it is used whenever it is installed.
find_program(VN_LLD ld.lld)
option(VN_USE_LLD "Link with lld when it is installed" ON)
if(VN_USE_LLD AND VN_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Static libraries are thin archives: they name their object files instead of
# holding a copy, so that making one writes no second copy of the objects
# (the sanitizer build's objects are large).
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# A program records only the shared libraries it really calls: test programs
# link the whole engine through the shared test support, and loading SDL, GL
# and their dependencies into every test process would cost more than the test.
add_link_options(LINKER:--as-needed)

# Batches of sources compiled as one file: every header is parsed once per
# batch instead of once per file. The release and sanitizer presets use it;
# the debug preset compiles file by file, so that a file that misses an
# include of its own still fails somewhere.
# A test program's batches are larger: its code is compiled at -O0, where the
# headers parsed once more for each further batch are a larger share of the
# compile (every test program is then one batch). The sanitizer preset, which
# CI builds from nothing, batches the libraries by 32 as well; the release
# preset keeps 16, so that a change recompiles less.
option(VN_UNITY_BUILD "Compile each library and test program in batches of sources" OFF)
set(VN_UNITY_BATCH_SIZE 16 CACHE STRING "Sources of a library in one unity batch")
set(VN_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Sources of a test program in one unity batch")
if(VN_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VN_UNITY_BATCH_SIZE})
  # A batch includes .cpp files, so GCC takes a test fixture in an anonymous
  # namespace for one defined in a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND VN_WARNINGS -Wno-subobject-linkage)
  endif()
endif()

# Address checks written as calls rather than inline sequences (see the test
# code's options below), in each compiler's spelling.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VN_ASAN_CHECKS_AS_CALLS "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0")
else()
  set(VN_ASAN_CHECKS_AS_CALLS --param=asan-instrumentation-with-call-threshold=0)
endif()

# Every test program is registered with ctest as one test, labelled "whole",
# and, unless VN_TESTS_PER_PROGRAM is on, each of its tests on its own as well,
# labelled "each", so that `ctest -R` finds a single test. CI runs the whole
# programs only (scripts/test excludes "each"), and the release and debug test
# presets run the single tests only: starting a process that links the engine
# costs more than most tests (the core tests: about 60 s of CPU one by one,
# under a second as one program), and a sanitized process also checks for
# leaks at its end.
option(VN_TESTS_PER_PROGRAM "Register each test program with ctest only as one test" OFF)

# See vn_add_engine_target: the test programs share one engine library.
option(VN_SHARED_TEST_ENGINE "Link the engine above its core once, into a shared library the test programs use" OFF)

# GoogleTest's headers cost more to compile than most test files: every test
# program takes them from one precompiled header, made once per build by a
# program of its own (GCC accepts a precompiled header only where it was
# compiled with the same flags, so the donor is a program like the tests).
# The test programs' own code is compiled without optimisation in every preset:
# it is most of the build (assertion macros expand to a great deal of code,
# which the optimiser then works through at twice the cost of the plain
# compile), while the engine code it exercises keeps the preset's optimisation.
# Under the sanitizers the test code keeps AddressSanitizer but leaves out the
# undefined-behaviour checks, which doubled its compile: the engine's own code
# keeps both. Test code runs for seconds; its compile took minutes.
# The address checks in test code are calls rather than inline sequences: the
# same checks, about a tenth less compile time.
# The test code's own locals are not poisoned between their scopes
# (use-after-scope): at -O0 that instrumentation is a seventh of the test code's
# compile; the engine's code keeps it, and every address check stays.
set(VN_TEST_CODE_OPTIONS -O0)
if(VN_SANITIZE)
  list(APPEND VN_TEST_CODE_OPTIONS -fno-sanitize=undefined "${VN_ASAN_CHECKS_AS_CALLS}"
       -fno-sanitize-address-use-after-scope)
endif()
# Clang writes the time it was made into a precompiled header unless told not
# to: the header then differs in every build, and the compiler cache misses on
# every file that uses it (see the root CMakeLists.txt).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND VN_TEST_CODE_OPTIONS "SHELL:-Xclang -fno-pch-timestamp")
endif()

# What every test program runs with. Mesa's software rasteriser (the headless
# GL of the rendering tests) starts a thread per core in each process; ctest
# already runs a program per core, and the hand-overs between those threads
# cost about a tenth of the rendering tests' CPU. The pictures are the same.
# The tests run headless wherever they run, as in CI: on a desktop they would
# otherwise open windows and message boxes there (a message box waits for a
# click that never comes under a display nobody watches).
set(VN_TEST_ENVIRONMENT LP_NUM_THREADS=0 VN_HEADLESS=1)
# Under the sanitizers the allocator keeps the pages of freed small blocks
# instead of handing them back to the system every few seconds: each hand-back
# is a system call that flushes the translation buffers of every core the
# process runs on, and the next allocation faults the page in again (about a
# tenth of the application tests' CPU). Every check stays as it was; a test
# that sets ASAN_OPTIONS of its own adds these after its own options.
set(VN_TEST_ASAN_OPTIONS "")
if(VN_SANITIZE)
  set(VN_TEST_ASAN_OPTIONS allocator_release_to_os_interval_ms=-1)
  list(APPEND VN_TEST_ENVIRONMENT ASAN_OPTIONS=${VN_TEST_ASAN_OPTIONS})
endif()

function(vn_use_test_pch target)
  if(NOT TARGET vn_test_pch)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vn_test_pch.cpp CONTENT "int main()\n{\n    return 0;\n}\n")
    add_executable(vn_test_pch EXCLUDE_FROM_ALL ${CMAKE_BINARY_DIR}/vn_test_pch.cpp)
    target_link_libraries(vn_test_pch PRIVATE GTest::gtest)
    target_compile_options(vn_test_pch PRIVATE ${VN_WARNINGS} ${VN_TEST_CODE_OPTIONS})
    target_precompile_headers(vn_test_pch PRIVATE <gtest/gtest.h> <string> <vector>)
  endif()
  target_precompile_headers(${target} REUSE_FROM vn_test_pch)
endfunction()

# vn_add_subsystem(<name> <folder> [DEPENDS <targets>...] [TESTS <test folder>]
#                  [HOST] [NOT_IN_ENGINE] [NO_UNITY])
#   Makes vn_<name> from <folder>/**/*.cpp and vn_<name>_tests from the test
#   folder's *.cpp and its rooms' test_*.cpp (tests/<folder> unless TESTS names
#   another).
#   HOST: a host-layer library; its tests use the host-only test support, so
#   that they run without the engine's allocator and core.
#   NOT_IN_ENGINE: tools and the like, which the program does not link.
#   NO_UNITY: the library is always compiled file by file (the script VM's
#   files define macros that must not reach the next file); its tests are
#   still batched.
#   A CMakeLists.txt in the folder, when present, adds settings of that library
#   only (compile options, extra files); one in the test folder adds extra
#   test programs or fixtures.
function(vn_add_subsystem name folder)
  cmake_parse_arguments(A "HOST;NOT_IN_ENGINE;NO_UNITY" "TESTS" "DEPENDS" ${ARGN})
  set(target vn_${name})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${VN_WARNINGS})
    target_link_libraries(${target} PUBLIC ${A_DEPENDS})
  else()
    # A folder with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPENDS})
  endif()
  if(A_NO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
  endif()
  if(NOT A_NOT_IN_ENGINE)
    set_property(GLOBAL APPEND PROPERTY VN_ENGINE_LIBRARIES ${target})
  endif()

  if(NOT VN_BUILD_TESTS)
    return()
  endif()
  if(NOT A_TESTS)
    set(A_TESTS tests/${folder})
  endif()
  # A test folder may keep its tests in rooms that mirror the library's (one level down,
  # files named test_*.cpp; other sources in a subfolder, such as a plug-in, are not tests).
  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_TESTS}/*.cpp
       ${CMAKE_SOURCE_DIR}/${A_TESTS}/*/test_*.cpp)
  if(test_srcs)
    set(support vn_test_support)
    if(A_HOST)
      set(support vn_test_support_host)
    endif()
    add_executable(${target}_tests ${test_srcs})
    set_target_properties(${target}_tests PROPERTIES UNITY_BUILD_BATCH_SIZE ${VN_TEST_UNITY_BATCH_SIZE})
    set(tested ${target})
    if(VN_SHARED_TEST_ENGINE AND NOT A_HOST AND NOT A_NOT_IN_ENGINE)
      # The library is in the test programs' shared engine (vn_test_engine). No
      # engine library may reach a test program but through it: one linked
      # beside it would copy part of its code into the program.
      set(tested "")
    endif()
    target_link_libraries(${target}_tests PRIVATE ${tested} ${support} GTest::gtest GTest::gtest_main)
    target_compile_options(${target}_tests PRIVATE ${VN_WARNINGS} ${VN_TEST_CODE_OPTIONS})
    # Test data is found in the source folder given at configure time, wherever the build folder is.
    target_compile_definitions(${target}_tests PRIVATE VN_TEST_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
    set_target_properties(${target}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    vn_use_test_pch(${target}_tests)
    add_test(NAME ${target}_tests COMMAND ${target}_tests)
    set_tests_properties(${target}_tests PROPERTIES LABELS whole ENVIRONMENT "${VN_TEST_ENVIRONMENT}")
    if(NOT VN_TESTS_PER_PROGRAM)
      # Tests are listed when ctest runs, not after every link.
      gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST
                           PROPERTIES LABELS each ENVIRONMENT VN_HEADLESS=1)
    endif()
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/${A_TESTS}/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${A_TESTS} ${CMAKE_BINARY_DIR}/${A_TESTS})
  endif()
endfunction()

# Makes vn_engine, the one target that links every engine library, and
# vn_test_engine, what the test programs link of it; call it after the last
# vn_add_subsystem.
#
# With VN_SHARED_TEST_ENGINE (the sanitizer preset) the engine above its core
# is linked once, into one shared library, instead of into every test program:
# linking the whole engine into each of the programs cost more with each
# library and each program added. The core and the host layer stay static in
# each program, so that the program's own global allocation operators (the
# memory manager's) come before the sanitizer's, and the shared library's
# references to them are resolved against the program. The program itself
# always links the engine statically.
function(vn_add_engine_target)
  get_property(libs GLOBAL PROPERTY VN_ENGINE_LIBRARIES)
  add_library(vn_engine INTERFACE)
  target_link_libraries(vn_engine INTERFACE ${libs})

  add_library(vn_test_engine INTERFACE)
  if(NOT VN_SHARED_TEST_ENGINE)
    target_link_libraries(vn_test_engine INTERFACE vn_engine)
    return()
  endif()
  set(base)
  set(shared)
  set(archives)
  set(external)
  foreach(lib ${libs})
    if(lib STREQUAL "vn_core" OR lib MATCHES "^vn_host_")
      list(APPEND base ${lib})
      continue()
    endif()
    # A library with headers only so far has no archive to link.
    get_target_property(lib_type ${lib} TYPE)
    if(lib_type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    list(APPEND shared ${lib})
    list(APPEND archives $<TARGET_FILE:${lib}>)
    # What the library links outside the engine (its dependencies inside it
    # are either in the shared library or in the program).
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
      if(dep AND NOT dep MATCHES "^vn_")
        list(APPEND external ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES external)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vn_test_engine.cpp
       CONTENT "// The test programs' shared engine: its code is the engine libraries' own, linked whole.\n")
  add_library(vn_test_engine_shared SHARED ${CMAKE_BINARY_DIR}/vn_test_engine.cpp)
  add_dependencies(vn_test_engine_shared ${shared})
  set_property(TARGET vn_test_engine_shared APPEND PROPERTY LINK_DEPENDS ${archives})
  # The archives by file, not by target, so that the core and the host layer
  # they depend on are not linked into the shared library as well.
  target_link_libraries(vn_test_engine_shared PRIVATE "-Wl,--whole-archive" ${archives} "-Wl,--no-whole-archive"
                        PUBLIC ${external})
  set_target_properties(vn_test_engine_shared PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(vn_test_engine INTERFACE vn_test_engine_shared ${base})
  # The libraries' compile requirements without their archives.
  foreach(lib ${shared})
    target_include_directories(vn_test_engine INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(vn_test_engine INTERFACE $<TARGET_PROPERTY:${lib},INTERFACE_COMPILE_DEFINITIONS>)
  endforeach()
endfunction()
