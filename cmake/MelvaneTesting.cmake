# GoogleTest from the system's source copy, built with the cross toolchain.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# melvane_add_test(<name> LABELS <label>... SOURCES <file>... [LIBS <lib>...] [PROPERTIES <prop> <value>...])
# Builds one GoogleTest executable and registers each of its tests with ctest,
# run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, with the main of
# utils/tests/TestMain.cpp. A property value that is a list is written
# quoted, as for set_tests_properties: ENVIRONMENT "A=1;B=2".
function(melvane_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "LABELS;SOURCES;LIBS;PROPERTIES")
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest melvane_test_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)

  # gtest_discover_tests hands its PROPERTIES on as one flat list, which
  # splits a list value into further names (a second label would become a
  # property). So the properties are set by a script of our own that ctest
  # reads after the discovered tests, each value whole in brackets.
  set(properties "LABELS [==[${T_LABELS}]==]")
  list(LENGTH T_PROPERTIES count)
  set(index 0)
  while(index LESS count)
    list(GET T_PROPERTIES ${index} property)
    math(EXPR index "${index} + 1")
    if(NOT property MATCHES "^[A-Z][A-Z_]*$" OR index EQUAL count)
      message(FATAL_ERROR "melvane_add_test(${name}): PROPERTIES takes name value pairs, a list value quoted "
                          "(ENVIRONMENT \"A=1;B=2\"); at '${property}'")
    endif()
    list(GET T_PROPERTIES ${index} value)
    math(EXPR index "${index} + 1")
    string(APPEND properties " ${property} [==[${value}]==]")
  endwhile()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(GENERATE OUTPUT ${script} CONTENT
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# melvane_copy_beside(<test> <program>...)
# Builds the programs (or libraries) and keeps copies of them in the test
# program's folder, brought up to date on every build: its tests run them
# from there.
function(melvane_copy_beside test)
  set(files)
  foreach(program IN LISTS ARGN)
    list(APPEND files $<TARGET_FILE:${program}>)
  endforeach()
  # A target of its own that runs on every build: a copy made only when the
  # test relinks stays behind when just a program changed.
  add_custom_target(${test}_beside ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${files} $<TARGET_FILE_DIR:${test}>
    VERBATIM)
  add_dependencies(${test}_beside ${test} ${ARGN})
endfunction()
