# One package folder = one library target + its tests.
#
#   vorn_package(DEPS <targets...>)
#
# in a folder under src/ builds every *.cpp that is not a *_test.cpp into a
# library named after the folder path (src/vorn/event -> vorn_event). Its
# foo_test.cpp files build into one test program per CTest label (see
# vorn_test_programs; a line "// test-label: <label>" in a file sets its
# label, default unit). CTest names its tests "<program>.<Suite>.<Test>", so
# `ctest -R vorn_event` selects a package. Tests that also need other targets
# name them in TEST_DEPS. VORN_PACKAGE_TESTS holds the test programs' names.

set_property(GLOBAL PROPERTY VORN_CONCURRENCY_TESTS "")

# The packages' libraries are static; a build may make them shared (its
# flags then need -fPIC), so that its many test programs load one copy of
# each library instead of linking their own.
set(VORN_LIBRARY_TYPE STATIC CACHE STRING "Type of the packages' libraries (STATIC or SHARED)")

# A test program's own file is mostly test-framework code that calls into the
# packages; the sanitizer presets compile it with VORN_TEST_OPT (e.g. -O0),
# which checks the same and compiles in about half the time.
set(VORN_TEST_OPT "" CACHE STRING "Optimisation flag for the test programs' own files")
# Test programs link without position independence: a big program then
# starts without relocating its data, which each test's own process pays.
set(VORN_TEST_LINK_OPTIONS -no-pie)

# Most of a file's compile time goes to parsing the standard library and fmt
# headers that nearly every file includes. They are precompiled once per
# build folder: one header for the libraries (their flags) and one for the
# test programs (their flags, plus the test framework), each force-included
# into every file of its kind.
option(VORN_PCH "Precompile the common standard, fmt and test-framework headers" ON)
set(VORN_COMMON_HEADERS
  <algorithm> <any> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef>
  <cstdint> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <iostream>
  <limits> <map> <memory> <mutex> <numbers> <optional> <random> <set> <shared_mutex>
  <span> <sstream> <string> <string_view> <thread> <unordered_map> <utility> <variant>
  <vector> <fmt/format.h>)
if(VORN_PCH)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vorn_pch.cpp CONTENT "")
  add_library(vorn_lib_pch STATIC ${CMAKE_BINARY_DIR}/vorn_pch.cpp)
  target_link_libraries(vorn_lib_pch PRIVATE fmt::fmt)
  target_precompile_headers(vorn_lib_pch PRIVATE ${VORN_COMMON_HEADERS})

  add_library(vorn_test_pch STATIC ${CMAKE_BINARY_DIR}/vorn_pch.cpp)
  target_link_libraries(vorn_test_pch PRIVATE fmt::fmt GTest::gtest GTest::gmock)
  target_precompile_headers(vorn_test_pch PRIVATE
    <gmock/gmock.h> <gtest/gtest.h> ${VORN_COMMON_HEADERS})
  if(VORN_TEST_OPT)
    target_compile_options(vorn_test_pch PRIVATE ${VORN_TEST_OPT})
  endif()
endif()

# What every program built from a test's own file shares: its optimisation
# level and the precompiled headers.
function(vorn_test_build_options name)
  if(VORN_TEST_OPT)
    target_compile_options(${name} PRIVATE ${VORN_TEST_OPT})
  endif()
  if(VORN_PCH)
    target_link_libraries(${name} PRIVATE fmt::fmt)
    target_precompile_headers(${name} REUSE_FROM vorn_test_pch)
  endif()
  target_link_options(${name} PRIVATE ${VORN_TEST_LINK_OPTIONS})
endfunction()

# The CTest label a test file names in a line "// test-label: <label>"
# (default: unit).
function(vorn_test_label out file)
  file(STRINGS ${file} label_line REGEX "// test-label:" LIMIT_COUNT 1)
  set(label unit)
  if(label_line)
    string(REGEX REPLACE ".*// test-label:[ ]*([a-z]+).*" "\\1" label "${label_line}")
  endif()
  set(${out} ${label} PARENT_SCOPE)
endfunction()

# One test program built from one or more test files that share a label.
function(vorn_test_program name)
  cmake_parse_arguments(T "" "LABEL" "DEPS" ${ARGN})
  set(files ${T_UNPARSED_ARGUMENTS})
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE ${T_DEPS} testing_main GTest::gmock)
  vorn_test_build_options(${name})
  set(labels ${T_LABEL})
  if(NOT labels)
    list(GET files 0 first)
    vorn_test_label(labels ${first})
  endif()
  # The long sweeps run several times slower unoptimised under the
  # sanitizers; those presets give them more time than their default.
  set(timeout)
  if(labels STREQUAL "slow" AND VORN_SLOW_TEST_TIMEOUT)
    set(timeout TIMEOUT ${VORN_SLOW_TEST_TIMEOUT})
  endif()
  # A clean build has no timings of its own, and CTest then starts the tests
  # of higher cost first: the long sweeps and the whole-game runs start
  # early, beside the many short tests, instead of ending the run alone.
  set(cost 0)
  if(labels STREQUAL "slow")
    set(cost 2)
  elseif(labels STREQUAL "display")
    set(cost 1)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${labels}" COST ${cost} ${timeout}
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1;UBSAN_OPTIONS=print_stacktrace=1 halt_on_error=1")
  if(labels STREQUAL "concurrency")
    set_property(GLOBAL APPEND PROPERTY VORN_CONCURRENCY_TESTS ${name})
  endif()
endfunction()

# A folder's test files become one test program per label: <prefix>_test
# for the unit tests, <prefix>_<label>_test for the others (concurrency,
# display, slow, ...). Each program then compiles the test framework's
# set-up and links its libraries once for the whole folder. The programs'
# names go to the variable named by OUT.
function(vorn_test_programs prefix)
  cmake_parse_arguments(G "" "OUT" "FILES;DEPS" ${ARGN})
  set(labels)
  foreach(f ${G_FILES})
    vorn_test_label(label ${f})
    list(APPEND labels ${label})
    list(APPEND files_${label} ${f})
  endforeach()
  list(REMOVE_DUPLICATES labels)
  set(names)
  foreach(label ${labels})
    if(label STREQUAL "unit")
      set(name ${prefix}_test)
    else()
      set(name ${prefix}_${label}_test)
    endif()
    vorn_test_program(${name} ${files_${label}} LABEL ${label} DEPS ${G_DEPS})
    list(APPEND names ${name})
  endforeach()
  if(G_OUT)
    set(${G_OUT} ${names} PARENT_SCOPE)
  endif()
endfunction()

function(vorn_package)
  cmake_parse_arguments(P "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  list(FILTER srcs EXCLUDE REGEX "_(test|fuzz)\\.cpp$")
  if(srcs)
    add_library(${name} ${VORN_LIBRARY_TYPE} ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${P_DEPS} Threads::Threads)
    if(VORN_PCH)
      target_link_libraries(${name} PRIVATE fmt::fmt)
      target_precompile_headers(${name} REUSE_FROM vorn_lib_pch)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${P_DEPS} Threads::Threads)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(programs)
  if(tests)
    vorn_test_programs(${name} FILES ${tests} DEPS ${name} ${P_TEST_DEPS} OUT programs)
  endif()
  set(VORN_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(VORN_PACKAGE_TESTS ${programs} PARENT_SCOPE)
endfunction()

# Benchmarks: every bench/*.cpp is one Google Benchmark program.
function(vorn_benchmark file)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  get_filename_component(base ${file} NAME_WE)
  add_executable(bench_${base} ${file})
  target_link_libraries(bench_${base} PRIVATE ${B_DEPS} benchmark::benchmark)
endfunction()

# Fuzz targets: a *_fuzz.cpp defines LLVMFuzzerTestOneInput for one reader of
# outside input, and its package names it:
#
#   vorn_fuzz_target(vorn_config_fuzz config_fuzz.cpp SOURCES config.cpp DEPS ...)
#
# The fuzz preset (VORN_FUZZ, clang with libFuzzer) makes it a fuzzer. Every
# other build links it with a GoogleTest driver that replays each file of
# testdata/fuzz/<file name without .cpp>/ beside it: the seed corpus and every
# input that once found a fault, as unit tests. SOURCES are compiled into the
# target itself, for readers whose package would pull in far more than they use.
option(VORN_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)
set_property(GLOBAL PROPERTY VORN_FUZZ_TARGETS "")

function(vorn_fuzz_target name file)
  cmake_parse_arguments(F "" "" "DEPS;SOURCES" ${ARGN})
  get_filename_component(base ${file} NAME_WE)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/testdata/fuzz/${base})
  if(VORN_FUZZ)
    add_executable(${name} ${file} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY VORN_FUZZ_TARGETS "${name}=${corpus}")
  else()
    add_executable(${name} ${file} ${F_SOURCES}
                   ${PROJECT_SOURCE_DIR}/src/testing/replay/fuzz_replay.cpp)
    target_link_libraries(${name} PRIVATE ${F_DEPS} GTest::gtest)
    target_compile_definitions(${name} PRIVATE VORN_FUZZ_CORPUS="${corpus}")
    # The replay driver checks for the target's optional initialiser through
    # a weak reference, which a shared unity source would resolve.
    set_source_files_properties(${PROJECT_SOURCE_DIR}/src/testing/replay/fuzz_replay.cpp
      TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    vorn_test_build_options(${name})
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${name}."
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES LABELS unit
        ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;UBSAN_OPTIONS=print_stacktrace=1 halt_on_error=1")
  endif()
endfunction()

# After every package: the fuzz_targets target and build/<preset>/fuzz_targets.txt,
# one "name<TAB>program<TAB>corpus folder" a line, for scripts/fuzz.
function(vorn_fuzz_finish)
  get_property(targets GLOBAL PROPERTY VORN_FUZZ_TARGETS)
  add_custom_target(fuzz_targets)
  set(lines "")
  foreach(t ${targets})
    string(REGEX REPLACE "=.*" "" name "${t}")
    string(REGEX REPLACE "^[^=]*=" "" corpus "${t}")
    add_dependencies(fuzz_targets ${name})
    string(APPEND lines "${name}\t$<TARGET_FILE:${name}>\t${corpus}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}")
endfunction()
