# tarnholt_folder(NAME <lib> [DEPS libs...] [TEST_DEPS libs...])
# One static library from the folder's sources (every *.cpp but *_test.cpp), and one test
# executable <lib>_tests from its *_test.cpp files, registered with ctest.
function(tarnholt_folder)
  cmake_parse_arguments(TF "" "NAME" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  add_library(${TF_NAME} STATIC ${srcs})
  target_include_directories(${TF_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${TF_NAME} PUBLIC ${TF_DEPS})
  if(tests AND TARNHOLT_TESTS AND NOT TARNHOLT_FUZZ)
    add_executable(${TF_NAME}_tests ${tests})
    target_link_libraries(${TF_NAME}_tests PRIVATE ${TF_NAME} ${TF_TEST_DEPS} GTest::gtest GTest::gtest_main)
    add_test(NAME ${TF_NAME}_tests COMMAND ${TF_NAME}_tests)
    set_tests_properties(${TF_NAME}_tests PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;TARNHOLT_SOURCE_DIR=${CMAKE_SOURCE_DIR};TARNHOLT_BUILD_DIR=${CMAKE_BINARY_DIR};XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test-config;XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/test-state")
  endif()
endfunction()
