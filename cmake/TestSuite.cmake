# vmzim_add_test_suite(NAME SOURCES a.cpp b.cpp LIBS vm_crypto ...)
# One executable per suite and one CTest test per executable: under Wine every
# process start costs, so a suite runs as a single process.
function(vmzim_add_test_suite name)
  cmake_parse_arguments(SUITE "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${SUITE_SOURCES})
  target_link_libraries(${name} PRIVATE ${SUITE_LIBS} GTest::gtest_main vmzim_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
  if(COMMAND vmzim_check_windows_imports)
    # Under Wine: in the run's private prefix, and importing system DLLs only.
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    vmzim_check_windows_imports(${name})
  endif()
endfunction()
