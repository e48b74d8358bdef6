# One package folder = one library target + its tests.
#
#   vorn_package(DEPS <targets...>)
#
# in a folder under src/ builds every *.cpp that is not a *_test.cpp into a
# library named after the folder path (src/vorn/event -> vorn_event). Each
# foo_test.cpp becomes a test program; a line "// test-label: <label>" inside
# it sets its CTest label (default: unit). CTest names its tests
# "<program>.<Suite>.<Test>", so `ctest -R vorn_event` selects a package. Tests that also need other targets
# name them in TEST_DEPS.

set_property(GLOBAL PROPERTY VORN_CONCURRENCY_TESTS "")

function(vorn_test_program name file)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  add_executable(${name} ${file})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest_main GTest::gmock)
  file(STRINGS ${file} label_line REGEX "// test-label:" LIMIT_COUNT 1)
  set(labels unit)
  if(label_line)
    string(REGEX REPLACE ".*// test-label:[ ]*([a-z]+).*" "\\1" labels "${label_line}")
  endif()
  # The long sweeps run several times slower unoptimised under the
  # sanitizers; those presets give them more time than their default.
  set(timeout)
  if(labels STREQUAL "slow" AND VORN_SLOW_TEST_TIMEOUT)
    set(timeout TIMEOUT ${VORN_SLOW_TEST_TIMEOUT})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${name}."
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    PROPERTIES LABELS "${labels}" ${timeout}
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1;UBSAN_OPTIONS=print_stacktrace=1 halt_on_error=1")
  if(labels STREQUAL "concurrency")
    set_property(GLOBAL APPEND PROPERTY VORN_CONCURRENCY_TESTS ${name})
  endif()
endfunction()

function(vorn_package)
  cmake_parse_arguments(P "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name ${rel})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.S)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${P_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${P_DEPS} Threads::Threads)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    vorn_test_program(${name}_${base} ${t} DEPS ${name} ${P_TEST_DEPS})
  endforeach()
  set(VORN_PACKAGE_NAME ${name} PARENT_SCOPE)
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
