# tarnholt_folder(NAME <lib> [DEPS libs...] [TEST_DEPS libs...] [TEST_ARGS args...])
# One static library from the folder's sources (every *.cpp but *_test.cpp), and one test
# executable <lib>_tests from its *_test.cpp files, registered with ctest (run with TEST_ARGS).
# Every test executable shares one main, which gives the tests a temporary home of their own.
function(tarnholt_folder)
  cmake_parse_arguments(TF "" "NAME" "DEPS;TEST_DEPS;TEST_ARGS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  add_library(${TF_NAME} STATIC ${srcs})
  target_include_directories(${TF_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${TF_NAME} PUBLIC ${TF_DEPS})
  # The engine's folders call each other (the panels ask the definitions for help figures, the
  # application object drives the panels): repeat the group often enough for every link order.
  set_target_properties(${TF_NAME} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
  if(tests AND TARNHOLT_TESTS)
    if(NOT TARGET tarnholt_test_main)
      add_library(tarnholt_test_main STATIC ${CMAKE_SOURCE_DIR}/Platform/testing/test_main.cpp
                  ${CMAKE_SOURCE_DIR}/Platform/testing/test_record.cpp)
      target_include_directories(tarnholt_test_main PUBLIC ${CMAKE_SOURCE_DIR})
      target_link_libraries(tarnholt_test_main PUBLIC GTest::gtest)
    endif()
    add_executable(${TF_NAME}_tests ${tests})
    target_link_libraries(${TF_NAME}_tests PRIVATE ${TF_NAME} ${TF_TEST_DEPS} tarnholt_test_main GTest::gtest)
    add_test(NAME ${TF_NAME}_tests COMMAND ${TF_NAME}_tests ${TF_TEST_ARGS})
    set_tests_properties(${TF_NAME}_tests PROPERTIES
      TIMEOUT ${TARNHOLT_TEST_TIMEOUT}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TARNHOLT_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARNHOLT_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
