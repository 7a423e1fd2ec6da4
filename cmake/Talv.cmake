# Build conventions shared by every folder: one static library per folder,
# tests beside the code as *_test.cpp (threading tests as *_mt_test.cpp),
# libFuzzer targets as *_fuzz.cpp.

find_program(TALV_CCACHE ccache)
if(TALV_CCACHE)
  # Every unit is compiled with a precompiled header, which the cache refuses
  # unless told that the header's macros and time stamps may be trusted.
  set(TALV_CCACHE_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${TALV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${TALV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TALV_CCACHE_LAUNCHER})
endif()

# Hundreds of test and fuzz executables: a parallel linker pays for itself.
find_program(TALV_MOLD mold)
if(TALV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Release keeps assertions on: they guard invariants the tests rely on.
set(CMAKE_C_FLAGS_RELEASE "-O2")
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
# Sanitizer builds choose their own optimisation and debug level below.
set(CMAKE_C_FLAGS_DEBUG "")
set(CMAKE_CXX_FLAGS_DEBUG "")
# Test sources only drive the code under test: optimising them buys little
# and costs half of their build. (The test framework's precompiled header is
# made with the same level, or the compiler could not use it.)
set(TALV_TEST_OPT -O0)
# Nor do they need line tables in the sanitizer trees (a sixth of a test
# unit's build there): a failing check names its own line, and the code under
# test keeps its lines in the sanitizers' reports.
if(NOT TALV_SANITIZE STREQUAL "")
  list(APPEND TALV_TEST_OPT -g0)
endif()
# Test binaries are not fuzzed: libFuzzer's coverage hooks (a third of a test
# unit's build under the sanitizers) stay in the libraries and fuzz targets.
set(TALV_TEST_EXE_OPT ${TALV_TEST_OPT})
if(TALV_FUZZ)
  list(APPEND TALV_TEST_EXE_OPT -fno-sanitize=fuzzer-no-link)
endif()
add_compile_options(-Wall -Wextra)
if(TALV_WERROR)
  add_compile_options(-Werror)
endif()

if(TALV_FUZZ AND NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND TALV_SANITIZE STREQUAL "address"))
  message(FATAL_ERROR "TALV_FUZZ needs clang and TALV_SANITIZE=address (CC=clang CXX=clang++)")
endif()
if(TALV_SANITIZE STREQUAL "address")
  # With TALV_FUZZ the same objects carry libFuzzer's coverage hooks, so one tree
  # serves the tests, the fuzz regressions and the fuzz sessions.
  # Decoded samples and values read from files reach float -> integer
  # conversions: float-cast-overflow is named so it stays on whatever group
  # "undefined" stands for in a given clang.
  set(TALV_SAN_CHECKS address,undefined,float-cast-overflow)
  # The runtime leaves stack-use-after-return detection off (this clang's
  # default, and no run turns it on): its fake-stack code in every function
  # would be dead weight, 7 % of a test unit's compile.
  set(TALV_SAN_FLAGS ${TALV_SANITIZER_OPT} -g1 -fsanitize=${TALV_SAN_CHECKS} -fno-omit-frame-pointer -fno-sanitize-recover=all
      -fsanitize-address-use-after-return=never)
  # The fuzz sessions are steered by the edge counters alone: libFuzzer's
  # comparison hooks made every comparison of every library a call, which
  # cost the suite and the fuzz regressions (the same objects) a quarter to
  # a half of their processor time, for short sessions that start from
  # valid seeds and the kept corpus, past the magic words already.
  if(TALV_FUZZ)
    list(APPEND TALV_SAN_FLAGS -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)
  endif()
  add_compile_options(${TALV_SAN_FLAGS})
  add_link_options(-fsanitize=${TALV_SAN_CHECKS})
elseif(TALV_SANITIZE STREQUAL "thread")
  add_compile_options(${TALV_SANITIZER_OPT} -g1 -fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT TALV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "unknown TALV_SANITIZE '${TALV_SANITIZE}'")
endif()
# The binary of the fuzz targets' regression tests.
set(TALV_FUZZ_REGRESS_BINARY talv_fuzz)
if(TALV_FUZZ)
  # libFuzzer's engine without its main: the fuzz driver's main hands over
  # to it unless asked for a regression run or the seeds. The regressions
  # run in a binary without it (talv_add_fuzz_binary).
  set(TALV_FUZZ_REGRESS_BINARY talv_fuzz_regress)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer_no_main-x86_64.a
                  OUTPUT_VARIABLE TALV_LIBFUZZER OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${TALV_LIBFUZZER}")
    message(FATAL_ERROR "libFuzzer (libclang_rt.fuzzer_no_main) not found")
  endif()
endif()

set(TALV_GUARD ${PROJECT_SOURCE_DIR}/platform/guard.h)

# Each translation unit pays a fixed cost (the precompiled header alone is
# ~100 MB to map), so libraries and test binaries compile their sources in
# unity batches. Sources of one target then share a translation unit: their
# file-local names must not clash. -DTALV_UNITY=OFF builds file by file.
option(TALV_UNITY "Compile each library and test binary in unity batches" ON)
# Batches of 16 build a tree in a tenth less processor time than batches of
# 8 (the release tree in an eighth); batches of 32 take longer again, as a
# library unit's time is mostly its own code generation.
set(TALV_UNITY_BATCH 16 CACHE STRING "Sources per unity batch")
# Test sources cost most of a build and share the most (the test framework's
# templates instantiated for the same types): larger batches.
set(TALV_UNITY_BATCH_TESTS 64 CACHE STRING "Sources per unity batch of a test binary")
# Fuzz sources sit in namespaces of their own, so a batch may be large: each
# batch compiles and instruments the inline code of its headers once.
set(TALV_UNITY_BATCH_FUZZ 24 CACHE STRING "Fuzz targets per batch of the fuzz binary")
# Fuzz targets whose regressions share one start of the fuzz binary.
set(TALV_FUZZ_REGRESS_GROUP 1 CACHE STRING "Fuzz targets per regression test")

# talv_unity(<target> [batch size])
function(talv_unity target)
  set(batch ${TALV_UNITY_BATCH})
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  if(TALV_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# Two precompiled headers shared by every target of their kind: the guard
# (with the common standard headers) for libraries, and the test framework
# for test binaries. Built once each, reused everywhere.
file(WRITE ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp "// precompiled-header carrier\n")
# talv_lib_pch(<target> [compile options...]): the libraries' header.
function(talv_lib_pch target)
  add_library(${target} STATIC ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ARGN})
  target_precompile_headers(${target} PRIVATE ${TALV_GUARD})
endfunction()
talv_lib_pch(talv_pch_lib)
# A sanitizer tree's libraries outside TALV_SANITIZER_OPT_LIBS build at -O0,
# with a header of their own: the compiler refuses a header made at another
# level.
if(NOT TALV_SANITIZE STREQUAL "")
  talv_lib_pch(talv_pch_lib_O0 -O0)
endif()

# talv_subsystem(<target> [DEPS libs...] [PRIVATE_DEPS libs...] [TEST_DEPS libs...])
# Builds the folder's sources into one static library, plus its tests and fuzz targets.
function(talv_subsystem target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_(test|mt_test|fuzz)\\.cpp$")
  # Sources under exe/ belong to an executable, not to the library.
  list(FILTER srcs EXCLUDE REGEX "/exe/")
  # Sub-folders with a CMakeLists.txt of their own build their own library.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(file IN LISTS nested)
    get_filename_component(sub ${file} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  add_library(${target} STATIC ${srcs})
  talv_unity(${target})
  set_property(GLOBAL APPEND PROPERTY TALV_LIBS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set(pch talv_pch_lib)
  if(NOT TALV_SANITIZE STREQUAL "" AND NOT target IN_LIST TALV_SANITIZER_OPT_LIBS)
    target_compile_options(${target} PRIVATE -O0)
    set(pch talv_pch_lib_O0)
    # Its hot sources: a unit each, with the guard included as the
    # precompiled header would (made at -O0, the compiler refuses it). A
    # source's options come after its target's.
    foreach(src IN LISTS srcs)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST TALV_SANITIZER_OPT_SOURCES)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
                                    COMPILE_OPTIONS "${TALV_SANITIZER_OPT};-include;${TALV_GUARD}")
      endif()
    endforeach()
  endif()
  if(NOT TALV_SANITIZE STREQUAL "" AND target IN_LIST TALV_SANITIZER_OPT_LIBS)
    # Its float-loop sources: a unit each, at the faster level (the
    # precompiled header made at TALV_SANITIZER_OPT serves them too).
    foreach(src IN LISTS srcs)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST TALV_SANITIZER_FAST_SOURCES)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                    COMPILE_OPTIONS "${TALV_SANITIZER_FAST_OPT}")
      endif()
    endforeach()
  endif()
  if(NOT target STREQUAL "platform")
    # Keeps operating-system calls behind the platform layer; precompiled,
    # as it carries the common standard headers too.
    target_precompile_headers(${target} REUSE_FROM ${pch})
  endif()

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  list(FILTER tests EXCLUDE REGEX "_mt_test\\.cpp$")
  file(GLOB_RECURSE mt_tests CONFIGURE_DEPENDS ${dir}/*_mt_test.cpp)
  file(GLOB_RECURSE fuzzers CONFIGURE_DEPENDS ${dir}/*_fuzz.cpp)
  foreach(file IN LISTS nested)
    get_filename_component(sub ${file} DIRECTORY)
    foreach(kind IN ITEMS tests mt_tests fuzzers)
      list(FILTER ${kind} EXCLUDE REGEX "^${sub}/")
    endforeach()
  endforeach()

  if(NOT TALV_TESTS)
    return()
  endif()

  # A tree of the program's own tests builds no suite.
  if(TALV_PROGRAM_TESTS_ONLY)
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
  # Each fuzz target runs as a regression test over its seeds and
  # deterministic mutations of them; with TALV_FUZZ it is also a libFuzzer
  # target of the fuzz sessions. Every target links into one binary,
  # talv_fuzz (built by talv_finish): one link of the whole tree instead of
  # one per target (with TALV_FUZZ, a second, talv_fuzz_regress, runs the
  # regressions).
  if(NOT TALV_FUZZ_TARGETS)
    return()
  endif()
  foreach(src IN LISTS fuzzers)
    set_property(GLOBAL APPEND PROPERTY TALV_FUZZ_SOURCES ${src})
    set_property(GLOBAL APPEND PROPERTY TALV_FUZZ_LIBS ${target} ${A_TEST_DEPS})
  endforeach()
endfunction()

# The fuzz targets' regression tests. With TALV_FUZZ_REGRESS_GROUP 1, a test
# a target, named after it. Larger groups run several targets' regressions
# from one start of the fuzz binary, each in a forked child (loading the
# binary costs more than most regressions under the sanitizers); a group
# takes every n-th target, as a shard does, so the costly ones spread over
# the groups. Slow targets run alone.
function(talv_add_fuzz_regressions)
  get_property(srcs GLOBAL PROPERTY TALV_FUZZ_SOURCES)
  set(names)
  foreach(src IN LISTS srcs)
    get_filename_component(base ${src} NAME_WE)
    if(TALV_FUZZ_REGRESS_GROUP LESS_EQUAL 1 OR base IN_LIST TALV_SLOW_TESTS)
      add_test(NAME ${base} COMMAND ${TALV_FUZZ_REGRESS_BINARY} --regress ${base})
      set_tests_properties(${base} PROPERTIES LABELS "fuzz" TIMEOUT 300)
      if(base IN_LIST TALV_SLOW_TESTS)
        set_tests_properties(${base} PROPERTIES COST 100)
      endif()
    else()
      list(APPEND names ${base})
    endif()
  endforeach()
  list(LENGTH names count)
  if(count EQUAL 0)
    return()
  endif()
  math(EXPR groups "(${count} + ${TALV_FUZZ_REGRESS_GROUP} - 1) / ${TALV_FUZZ_REGRESS_GROUP}")
  foreach(group RANGE 1 ${groups})
    set(members)
    math(EXPR index "${group} - 1")
    while(index LESS count)
      list(GET names ${index} name)
      list(APPEND members ${name})
      math(EXPR index "${index} + ${groups}")
    endwhile()
    add_test(NAME fuzz_regress/${group} COMMAND ${TALV_FUZZ_REGRESS_BINARY} --regress ${members})
    # Started after the slow tests and before the unit tests, which fill the
    # cores at the end.
    set_tests_properties(fuzz_regress/${group} PROPERTIES LABELS "fuzz" TIMEOUT 900 COST 50)
  endforeach()
endfunction()

# Tests that run for minutes under the sanitizers (whole-program runs,
# heavy fixtures): started first, since CTest runs the costliest first when
# it has no timings of its own (a fresh clone), so that none is left running
# alone at the end of a parallel run.
set(TALV_SLOW_TESTS app_mt_tests app_tests game_render_tests chara_list_fuzz minigame_input_fuzz)
# Binaries whose tests take over ten seconds under the sanitizers: split
# into TALV_TEST_SHARDS processes. The others run as one process each, as
# starting one (its shared libraries, the sanitizer runtimes, the leak
# check at exit) costs about as much as their tests.
set(TALV_SHARDED_TESTS game_menu_tests game_battle_tests game_hud_tests game_ui_tests game_data_tests
    game_audio_mt_tests game_session_tests)
# Tests that each take minutes under ThreadSanitizer (the software Vulkan
# driver's pictures), by binary: each runs as a test of its own, out of its
# binary's shards, so that no shard holds two of them and runs long after
# the others have ended.
set(TALV_ALONE_TESTS_app_mt_tests GameBattle.TheBattleFrameOnVulkanMatchesTheGolden
    TitleRoad.TheTitleFrameOnVulkanMatchesTheGolden)
# Suites whose tests look at one run of the program made once a process
# (a fixture's memo), by binary, as NAME=FILTER: each group runs as one
# test of its own, out of the shards, which would otherwise make that run
# once in nearly every shard (a shard takes every n-th test).
set(TALV_SHARED_RUN_TESTS_app_mt_tests
    "BattleWorldRoad=BattleClothRoad.*:BattleCollisionRoad.*:BattleRigRoad.*:BattleRiverRoad.*:BattleStageSwayRoad.*:BattleStageEffectRoad.*:BattleWeaponPlaneRoad.*")

function(talv_add_test_exe exe srcs libs label)
  if(TALV_PROGRAM_TESTS_ONLY)
    return()
  endif()
  talv_add_test_pch()
  add_executable(${exe} ${srcs})
  talv_unity(${exe} ${TALV_UNITY_BATCH_TESTS})
  target_link_libraries(${exe} PRIVATE ${libs} talv_test_main talv_fixtures GTest::gmock)
  # Started a few times each: a fixed-address image skips relocating its
  # pointer tables (a million entries under the sanitizers) at every start.
  target_link_options(${exe} PRIVATE -no-pie)
  target_compile_options(${exe} PRIVATE ${TALV_TEST_EXE_OPT})
  target_precompile_headers(${exe} REUSE_FROM talv_pch_test)
  # A few shards for a heavy binary, not a process a test: starting a test
  # binary costs more than most of its tests.
  # The whole-program binaries get six times the shards: each of their
  # runs takes up to a minute under the sanitizers, and a shard holding
  # several of them would run alone at the end (or past its time-out on a
  # slow machine). At three times, the ThreadSanitizer stage's shards took
  # 87 to 263 s on two cores, and a core stood idle an eighth of the stage
  # while the last ones ran. A shard takes every n-th test, so runs that sit
  # next to each other in a file land in different shards.
  set(shards 1)
  if(exe IN_LIST TALV_SHARDED_TESTS)
    set(shards ${TALV_TEST_SHARDS})
  elseif(exe IN_LIST TALV_SLOW_TESTS)
    math(EXPR shards "${TALV_TEST_SHARDS} * 6")
  endif()
  # The binary's tests that run alone, each a test of its own started
  # first; the shards leave them out.
  set(filter "*")
  if(TALV_ALONE_TESTS_${exe})
    foreach(test IN LISTS TALV_ALONE_TESTS_${exe})
      add_test(NAME ${exe}/${test} COMMAND ${exe})
      set_tests_properties(${exe}/${test} PROPERTIES LABELS ${label} TIMEOUT 900 COST 200
        ENVIRONMENT "GTEST_FILTER=${test};GTEST_BRIEF=1")
    endforeach()
    list(JOIN TALV_ALONE_TESTS_${exe} ":" alone)
    set(filter "*-${alone}")
  endif()
  foreach(group IN LISTS TALV_SHARED_RUN_TESTS_${exe})
    string(FIND "${group}" "=" at)
    string(SUBSTRING "${group}" 0 ${at} name)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${group}" ${at} -1 suites)
    add_test(NAME ${exe}/${name} COMMAND ${exe})
    set_tests_properties(${exe}/${name} PROPERTIES LABELS ${label} TIMEOUT 900 COST 150
      ENVIRONMENT "GTEST_FILTER=${suites};GTEST_BRIEF=1")
    if(filter STREQUAL "*")
      set(filter "*-${suites}")
    else()
      set(filter "${filter}:${suites}")
    endif()
  endforeach()
  foreach(shard RANGE 1 ${shards})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${exe}/${shard} COMMAND ${exe})
    set_tests_properties(${exe}/${shard} PROPERTIES LABELS ${label} TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index};GTEST_BRIEF=1;GTEST_FILTER=${filter}")
    if(exe IN_LIST TALV_SLOW_TESTS)
      set_tests_properties(${exe}/${shard} PROPERTIES COST 100)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TALV_TEST_TARGETS ${exe})
endfunction()

function(talv_add_test_pch)
  if(TARGET talv_pch_test OR NOT TALV_TESTS)
    return()
  endif()
  add_library(talv_pch_test STATIC ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp)
  target_link_libraries(talv_pch_test PRIVATE GTest::gmock)
  target_compile_options(talv_pch_test PRIVATE ${TALV_TEST_EXE_OPT})
  target_precompile_headers(talv_pch_test PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <atomic> <cmath>
                            <cstring> <map> <memory> <string> <vector>)
endfunction()

# The fuzz targets' binary: the targets compile in batches, each source in a
# namespace of its own (their file-local names may clash) with its entry
# points renamed after it, and a generated table lists them for the driver's
# main (tools/testing/fuzz_driver.cpp). A batch includes its sources'
# headers first, at file scope, so the includes inside each namespace are
# already done: a fuzz source has no macros of its own and includes only
# guarded headers, unconditionally.
function(talv_add_fuzz_binary)
  get_property(srcs GLOBAL PROPERTY TALV_FUZZ_SOURCES)
  get_property(libs GLOBAL PROPERTY TALV_FUZZ_LIBS)
  if(NOT srcs)
    return()
  endif()
  list(REMOVE_DUPLICATES libs)
  set(dir ${PROJECT_BINARY_DIR}/fuzz)
  file(GLOB stale ${dir}/*.cpp)
  set(batch 1)
  if(TALV_UNITY)
    set(batch ${TALV_UNITY_BATCH_FUZZ})
  endif()
  set(units)
  set(declarations "")
  set(rows "")
  set(index 0)
  set(headers "")
  set(c_headers "")
  set(bodies "")
  list(LENGTH srcs count)
  foreach(src IN LISTS srcs)
    get_filename_component(base ${src} NAME_WE)
    # Its includes are read here: an edit of the source configures again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(STRINGS ${src} includes REGEX "^#include ")
    # C headers sit in blocks of C linkage: such a block is kept whole.
    file(READ ${src} text)
    string(REGEX MATCHALL "extern \"C\" {\n(#include [^\n]*\n)+}" blocks "${text}")
    foreach(block IN LISTS blocks)
      string(APPEND c_headers "${block}\n")
      string(REGEX MATCHALL "#include [^\n]*" inner "${block}")
      list(REMOVE_ITEM includes ${inner})
    endforeach()
    foreach(line IN LISTS includes)
      string(APPEND headers "${line}\n")
    endforeach()
    # Included by its path in the tree: the unit's text is the same in every
    # clone, so the compiler cache serves clones in other folders.
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(APPEND bodies
"#define LLVMFuzzerTestOneInput talv_fuzz_one_${base}
#define TalvFuzzSeeds talv_fuzz_seeds_${base}
#define TalvFuzzRegressCost talv_fuzz_cost_${base}
namespace talv_fuzz_${base} {
#include \"${rel}\"
}
#undef LLVMFuzzerTestOneInput
#undef TalvFuzzSeeds
#undef TalvFuzzRegressCost
")
    string(APPEND declarations "TALV_FUZZ_DECLARE(${base})\n")
    string(APPEND rows "    TALV_FUZZ_ROW(${base}),\n")
    math(EXPR index "${index} + 1")
    math(EXPR in_batch "${index} % ${batch}")
    if(in_batch EQUAL 0 OR index EQUAL count)
      math(EXPR unit "(${index} - 1) / ${batch}")
      # One line a header, each once; the text is the same on every configure.
      string(REPLACE "\n" ";" header_list "${headers}")
      list(REMOVE_DUPLICATES header_list)
      list(REMOVE_ITEM header_list "")
      list(SORT header_list)
      string(REPLACE ";" "\n" headers "${header_list}")
      set(file ${dir}/talv_fuzz_batch_${unit}.cpp)
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: a batch of fuzz targets.
${headers}
${c_headers}
${bodies}" @ONLY)
      list(APPEND units ${file})
      list(REMOVE_ITEM stale ${file})
      set(headers "")
      set(c_headers "")
      set(bodies "")
    endif()
  endforeach()
  # Units of an earlier configure with more targets or smaller batches.
  list(REMOVE_ITEM stale ${dir}/talv_fuzz_targets.cpp)
  if(stale)
    file(REMOVE ${stale})
  endif()
  file(CONFIGURE OUTPUT ${dir}/talv_fuzz_targets.cpp CONTENT
"// Generated: every fuzz target of the tree.
#include \"tools/testing/fuzz_targets.h\"

${declarations}
const STalvFuzzTarget g_TalvFuzzTargets[] = {
${rows}};
const std::size_t g_TalvFuzzTargetCount = sizeof(g_TalvFuzzTargets) / sizeof(g_TalvFuzzTargets[0]);
" @ONLY)
  add_library(talv_pch_fuzz STATIC ${PROJECT_BINARY_DIR}/talv_pch_dummy.cpp)
  target_compile_options(talv_pch_fuzz PRIVATE ${TALV_TEST_OPT})
  target_precompile_headers(talv_pch_fuzz PRIVATE <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdlib>
                            <cstring> <functional> <map> <memory> <string> <vector>)
  add_library(talv_fuzz_units OBJECT ${units} ${dir}/talv_fuzz_targets.cpp)
  target_link_libraries(talv_fuzz_units PRIVATE ${libs} talv_fixtures)
  target_include_directories(talv_fuzz_units PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(talv_fuzz_units PRIVATE ${TALV_TEST_OPT})
  target_precompile_headers(talv_fuzz_units REUSE_FROM talv_pch_fuzz)
  set(binaries talv_fuzz)
  if(TALV_FUZZ)
    # The same objects without libFuzzer's engine for the regression runs:
    # the engine's comparison hooks record every compare of the libraries
    # (a third of a regression's time) for sessions that are not running.
    list(APPEND binaries talv_fuzz_regress)
  endif()
  foreach(binary IN LISTS binaries)
    add_executable(${binary} $<TARGET_OBJECTS:talv_fuzz_units>)
    target_link_libraries(${binary} PRIVATE ${libs} ${binary}_driver talv_fixtures)
    # Started once per fuzz session and regression: a fixed-address image
    # needs no relocating of its hundreds of thousands of pointers at each
    # start.
    target_link_options(${binary} PRIVATE -no-pie)
    set_property(GLOBAL APPEND PROPERTY TALV_TEST_TARGETS ${binary})
    set_property(GLOBAL APPEND PROPERTY TALV_FUZZ_TARGETS ${binary})
  endforeach()
endfunction()

# The libraries <target> links, directly or through others, into <out>.
function(talv_link_closure target out)
  set(seen)
  get_target_property(todo ${target} LINK_LIBRARIES)
  while(todo)
    list(POP_FRONT todo lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A sanitizer tree's executables name the optimised libraries they link
# first. An inline function or template several libraries compile keeps one
# copy, the first on the link line; the libraries came in dependency order,
# the -O0 ones above the platform layer and engine core, so the optimised
# code called their -O0 copies (the GPU stage state's copy of its resource
# references alone was a twentieth of the whole-program roads' processor
# time under AddressSanitizer).
function(talv_optimised_first)
  if(TALV_SANITIZE STREQUAL "")
    return()
  endif()
  get_property(targets GLOBAL PROPERTY TALV_TEST_TARGETS)
  list(REMOVE_DUPLICATES targets)
  foreach(exe IN LISTS targets)
    talv_link_closure(${exe} linked)
    set(first)
    foreach(lib IN LISTS TALV_SANITIZER_OPT_LIBS)
      if(lib IN_LIST linked)
        list(APPEND first ${lib})
      endif()
    endforeach()
    if(first)
      get_target_property(direct ${exe} LINK_LIBRARIES)
      set_property(TARGET ${exe} PROPERTY LINK_LIBRARIES ${first} ${direct})
    endif()
  endforeach()
endfunction()

# Aggregate targets: talv_tests (every test binary, fuzz targets included), talv_fuzzers.
function(talv_finish)
  # A misspelt entry would leave its library at -O0 without a word.
  get_property(libs GLOBAL PROPERTY TALV_LIBS)
  foreach(lib IN LISTS TALV_SANITIZER_OPT_LIBS)
    if(NOT lib IN_LIST libs)
      message(FATAL_ERROR "TALV_SANITIZER_OPT_LIBS names ${lib}, which is no library of the tree")
    endif()
  endforeach()
  foreach(src IN LISTS TALV_SANITIZER_OPT_SOURCES TALV_SANITIZER_FAST_SOURCES)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${src})
      message(FATAL_ERROR "TALV_SANITIZER_OPT_SOURCES names ${src}, which is no source of the tree")
    endif()
  endforeach()
  # The production libraries, for the check against code only tests reach
  # (tools/test_only).
  set(lib_files)
  foreach(lib IN LISTS libs)
    list(APPEND lib_files "$<TARGET_FILE:${lib}>")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/talv_production_libs.txt CONTENT "$<JOIN:${lib_files},\n>\n")
  talv_add_fuzz_binary()
  talv_add_fuzz_regressions()
  talv_optimised_first()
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
