# tarnholt_folder(NAME <name> [LIBRARY <lib>] [DEPS libs...] [TEST_DEPS libs...] [TEST_ARGS args...])
# One static library from the folder's sources (every *.cpp but *_test.cpp), and one test
# executable <name>_tests from its *_test.cpp files, registered with ctest (run with TEST_ARGS).
# Folders of one layer whose classes call each other (the simulation's) name the same LIBRARY: the
# first creates it and each adds its sources, so the layer is one library while every folder keeps
# its own tests. Libraries link only the layers below them (scripts/check-layers.sh checks it), so
# the link graph has no cycle and needs no repeated libraries. Every test executable shares one
# main, which gives the tests a temporary home of their own.
#
# Precompiled headers: the standard headers most sources include, for every library; GoogleTest's
# header as well for the tests, compiled once (with the test main) and reused by every test
# executable, whose flags are the same.
set(TARNHOLT_STD_PCH <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <memory> <string> <vector>)
set(TARNHOLT_TEST_PCH ${TARNHOLT_STD_PCH} <filesystem> <fstream> <functional> <map> <sstream> <gtest/gtest.h>)
option(TARNHOLT_PCH "Precompile the standard and test headers" ON)

# The runner of the real-window tests: a virtual X server of their own (scripts/with-xvfb.sh). Without
# Xvfb they run bare and skip, so that CI, where skips fail, notices.
find_program(TARNHOLT_XVFB Xvfb)
if(TARNHOLT_XVFB)
  set(TARNHOLT_WINDOW_RUNNER bash ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)
else()
  set(TARNHOLT_WINDOW_RUNNER)
endif()

function(tarnholt_folder)
  cmake_parse_arguments(TF "" "NAME;LIBRARY;SHARDS" "DEPS;TEST_DEPS;TEST_ARGS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  set(lib ${TF_NAME})
  if(TF_LIBRARY)
    set(lib ${TF_LIBRARY})
  endif()
  if(NOT TARGET ${lib})
    add_library(${lib} STATIC)
    target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
    if(TARNHOLT_PCH)
      target_precompile_headers(${lib} PRIVATE ${TARNHOLT_STD_PCH})
    endif()
  endif()
  target_sources(${lib} PRIVATE ${srcs})
  if(TF_DEPS)
    target_link_libraries(${lib} PUBLIC ${TF_DEPS})
  endif()
  if(tests AND TARNHOLT_TESTS)
    if(NOT TARGET tarnholt_test_main)
      add_library(tarnholt_test_main STATIC ${CMAKE_SOURCE_DIR}/Platform/testing/test_main.cpp
                  ${CMAKE_SOURCE_DIR}/Platform/testing/test_process.cpp
                  ${CMAKE_SOURCE_DIR}/Platform/testing/test_record.cpp
                  ${CMAKE_SOURCE_DIR}/Platform/testing/screen_capture.cpp)
      target_include_directories(tarnholt_test_main PUBLIC ${CMAKE_SOURCE_DIR})
      # The platform brings the defines every test executable has (its libraries' compile flags), so
      # that the precompiled header made here fits them all.
      target_link_libraries(tarnholt_test_main PUBLIC GTest::gtest platform)
      set_target_properties(tarnholt_test_main PROPERTIES UNITY_BUILD OFF)
      target_compile_options(tarnholt_test_main PRIVATE -O0)
      # The test executables reuse this library's precompiled header, which needs the same code
      # model: none of them asks for PIC/PIE, so both get the compiler's default.
      set_target_properties(tarnholt_test_main PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      if(TARNHOLT_PCH)
        target_precompile_headers(tarnholt_test_main PRIVATE ${TARNHOLT_TEST_PCH})
      endif()
    endif()
    add_executable(${TF_NAME}_tests ${tests})
    # The tests' own code is glue around the code under test, which keeps the tree's optimisation:
    # unoptimised, it compiles in about half the time, and the tests run as fast.
    target_compile_options(${TF_NAME}_tests PRIVATE -O0)
    # Tests compile in unity batches of their own size, on top of the precompiled test header. A test
    # file whose helpers share names with a neighbour's (Fixture, Scene, make_world) keeps its helpers
    # and tests in a namespace named after the file, so that a folder's test files share one batch.
    if(TARNHOLT_UNITY)
      set_target_properties(${TF_NAME}_tests PROPERTIES UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${TARNHOLT_UNITY_TEST_BATCH})
    else()
      set_target_properties(${TF_NAME}_tests PROPERTIES UNITY_BUILD OFF)
    endif()
    if(TARNHOLT_PCH)
      set_target_properties(${TF_NAME}_tests PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_precompile_headers(${TF_NAME}_tests REUSE_FROM tarnholt_test_main)
    endif()
    target_link_libraries(${TF_NAME}_tests PRIVATE ${lib} ${TF_TEST_DEPS} tarnholt_test_main GTest::gtest)
    # A long test executable runs as SHARDS ctest entries (tools_tests_1 ... tools_tests_N), each taking
    # every N-th test through the test library's sharding, so that its tests spread over the cores.
    set(test_env "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TARNHOLT_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARNHOLT_BUILD_DIR=${CMAKE_BINARY_DIR}")
    if(TF_SHARDS AND TF_SHARDS GREATER 1)
      foreach(shard RANGE 1 ${TF_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${TF_NAME}_tests_${shard} COMMAND ${TF_NAME}_tests ${TF_TEST_ARGS})
        set_tests_properties(${TF_NAME}_tests_${shard} PROPERTIES
          TIMEOUT ${TARNHOLT_TEST_TIMEOUT}
          WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
          ENVIRONMENT "${test_env};GTEST_TOTAL_SHARDS=${TF_SHARDS};GTEST_SHARD_INDEX=${index}")
      endforeach()
    else()
      add_test(NAME ${TF_NAME}_tests COMMAND ${TF_NAME}_tests ${TF_TEST_ARGS})
      set_tests_properties(${TF_NAME}_tests PROPERTIES
        TIMEOUT ${TARNHOLT_TEST_TIMEOUT}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT "${test_env}")
    endif()
    tarnholt_tests_take_cores()
  endif()
endfunction()

# Cores for the tests: every test takes one slot of the resource "cores", except the tests labelled
# `waits`, which spend most of their time waiting (instances talking over loopback, real-time timers)
# and take a slot of the resource "waits" instead. The test command (scripts/trees.sh, run_tests) gives ctest one slot per core and
# room for twice as many tests at a time, so the waiting tests run beside the busy ones instead of
# holding a core each. A plain ctest run, without a resource file, ignores the slots.
# tarnholt_tests_take_cores() in a folder's CMakeLists (tarnholt_folder calls it) gives the slots to
# the folder's tests once the whole file has run, whatever it adds after the call.
function(tarnholt_test_cores)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} LABELS labels)
    if(NOT "waits" IN_LIST labels)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "cores:1")
    else()
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "waits:1")
    endif()
  endforeach()
endfunction()
macro(tarnholt_tests_take_cores)
  get_property(tarnholt_cores_deferred DIRECTORY PROPERTY TARNHOLT_TEST_CORES)
  if(NOT tarnholt_cores_deferred)
    set_property(DIRECTORY PROPERTY TARNHOLT_TEST_CORES ON)
    cmake_language(DEFER CALL tarnholt_test_cores)
  endif()
endmacro()
