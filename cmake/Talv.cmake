# Build conventions shared by every folder: one static library per folder,
# tests beside the code as *_test.cpp (threading tests as *_mt_test.cpp),
# libFuzzer targets as *_fuzz.cpp.

find_program(TALV_CCACHE ccache)
if(TALV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TALV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TALV_CCACHE})
endif()

# Release keeps assertions on: they guard invariants the tests rely on.
set(CMAKE_C_FLAGS_RELEASE "-O2")
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
# Sanitizer builds choose their own optimisation and debug level below.
set(CMAKE_C_FLAGS_DEBUG "")
set(CMAKE_CXX_FLAGS_DEBUG "")

add_compile_options(-Wall -Wextra)
if(TALV_WERROR)
  add_compile_options(-Werror)
endif()

if(TALV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TALV_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-O1 -gline-tables-only -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TALV_SANITIZE STREQUAL "address")
  # Unoptimised with line tables only: these builds exist to run the tests
  # once, and compiling dominates their cost.
  add_compile_options(-O0 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
elseif(TALV_SANITIZE STREQUAL "thread")
  add_compile_options(-O0 -g1 -fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT TALV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "unknown TALV_SANITIZE '${TALV_SANITIZE}'")
endif()

set(TALV_GUARD ${PROJECT_SOURCE_DIR}/platform/guard.h)

# Two precompiled headers shared by every target of their kind: the guard
# (with the common standard headers) for libraries, and the test framework
# for test binaries. Built once each, reused everywhere.
file(WRITE ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp "// precompiled-header carrier\n")
add_library(talv_pch_lib STATIC ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp)
target_include_directories(talv_pch_lib PRIVATE ${PROJECT_SOURCE_DIR})
target_precompile_headers(talv_pch_lib PRIVATE ${TALV_GUARD})

# talv_subsystem(<target> [DEPS libs...] [PRIVATE_DEPS libs...] [TEST_DEPS libs...])
# Builds the folder's sources into one static library, plus its tests and fuzz targets.
function(talv_subsystem target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_(test|mt_test|fuzz)\\.cpp$")
  # Sources under exe/ belong to an executable, not to the library.
  list(FILTER srcs EXCLUDE REGEX "/exe/")
  add_library(${target} STATIC ${srcs})
  set_property(GLOBAL APPEND PROPERTY TALV_LIBS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  if(NOT target STREQUAL "platform")
    # Keeps operating-system calls behind the platform layer; precompiled,
    # as it carries the common standard headers too.
    target_precompile_headers(${target} REUSE_FROM talv_pch_lib)
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "_mt_test\\.cpp$")
  file(GLOB_RECURSE mt_tests CONFIGURE_DEPENDS ${dir}/*_mt_test.cpp)
  file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)

  if(TALV_FUZZ)
    foreach(src IN LISTS fuzzers)
      get_filename_component(base ${src} NAME_WE)
      add_executable(${base} ${src})
      target_link_libraries(${base} PRIVATE ${target} talv_fixtures ${A_TEST_DEPS})
      target_link_options(${base} PRIVATE -fsanitize=fuzzer)
      # Writes the target's seeds as a starting corpus.
      add_executable(${base}_seeds ${src})
      target_link_libraries(${base}_seeds PRIVATE ${target} talv_fuzz_driver talv_fixtures ${A_TEST_DEPS})
      set_property(GLOBAL APPEND PROPERTY TALV_FUZZ_TARGETS ${base} ${base}_seeds)
    endforeach()
    return()
  endif()
  if(NOT TALV_TESTS)
    return()
  endif()

  if(mt_tests)
    talv_add_test_exe(${target}_mt_tests "${mt_tests}" "${target};${A_TEST_DEPS}" "mt")
  endif()
  if(TALV_ONLY_MT)
    return()
  endif()
  if(tests)
    talv_add_test_exe(${target}_tests "${tests}" "${target};${A_TEST_DEPS}" "unit")
  endif()
  # Outside the clang fuzz build each fuzz target runs as a regression test over
  # its seeds and deterministic mutations of them.
  foreach(src IN LISTS fuzzers)
    get_filename_component(base ${src} NAME_WE)
    add_executable(${base} ${src})
    target_link_libraries(${base} PRIVATE ${target} talv_fuzz_driver talv_fixtures ${A_TEST_DEPS})
    add_test(NAME ${base} COMMAND ${base} --regress)
    set_tests_properties(${base} PROPERTIES LABELS "fuzz" TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY TALV_TEST_TARGETS ${base})
  endforeach()
endfunction()

function(talv_add_test_exe exe srcs libs label)
  talv_add_test_pch()
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${libs} talv_test_main talv_fixtures GTest::gmock)
  target_precompile_headers(${exe} REUSE_FROM talv_pch_test)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT 300)
  set_property(GLOBAL APPEND PROPERTY TALV_TEST_TARGETS ${exe})
endfunction()

function(talv_add_test_pch)
  if(TARGET talv_pch_test OR TALV_FUZZ OR NOT TALV_TESTS)
    return()
  endif()
  add_library(talv_pch_test STATIC ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp)
  target_link_libraries(talv_pch_test PRIVATE GTest::gmock)
  target_precompile_headers(talv_pch_test PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <cmath>
                            <cstring> <map> <memory> <string> <vector>)
endfunction()

# Aggregate targets: talv_tests (every test binary), talv_fuzzers.
function(talv_finish)
  get_property(tests GLOBAL PROPERTY TALV_TEST_TARGETS)
  get_property(fuzz GLOBAL PROPERTY TALV_FUZZ_TARGETS)
  add_custom_target(talv_tests)
  if(tests)
    add_dependencies(talv_tests ${tests})
  endif()
  add_custom_target(talv_fuzzers)
  if(fuzz)
    add_dependencies(talv_fuzzers ${fuzz})
  endif()
endfunction()
