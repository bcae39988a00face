# Windows builds run their test programs under Wine: CTest starts every
# test executable through cmake/wine-test.sh, in a private prefix inside the
# build tree that the fixture test wine_prefix_setup creates (or updates)
# and wine_prefix_cleanup stops again. A test that runs another Windows
# program (regsvr32, cscript, ...) runs it the same way and needs the prefix:
#   add_test(NAME x COMMAND ${VMZIM_WINE_RUN} regsvr32 /s $<TARGET_FILE:dll>)
#   set_tests_properties(x PROPERTIES FIXTURES_REQUIRED wine_prefix)
# VMZIM_WINE_SYSTEM_RUN runs a program of the prefix itself, of the build's
# bitness: ${VMZIM_WINE_SYSTEM_RUN} C:\\windows\\${VMZIM_WINE_SYSTEM_DIR}\\reg.exe ...
set(VMZIM_WINE "wine" CACHE STRING "Wine loader that runs the test programs")
find_program(VMZIM_WINE_PROGRAM NAMES ${VMZIM_WINE} REQUIRED)
find_program(VMZIM_WINESERVER_PROGRAM NAMES wineserver REQUIRED)
set(VMZIM_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(VMZIM_WINE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/wine-test.sh)
set(VMZIM_WINE_ARGS ${VMZIM_WINE_PROGRAM} ${VMZIM_WINESERVER_PROGRAM} ${VMZIM_WINEPREFIX})
set(VMZIM_WINE_RUN /bin/sh ${VMZIM_WINE_SCRIPT} run ${VMZIM_WINE_ARGS})
set(CMAKE_CROSSCOMPILING_EMULATOR ${VMZIM_WINE_RUN})

# The prefix's own programs (regsvr32, reg, cscript) of the build's bitness:
# the 64-bit ones in system32 through the 64-bit loader, the 32-bit ones in
# syswow64.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(VMZIM_WINE_SYSTEM_LOADER NAMES wine64 PATHS /usr/lib/wine REQUIRED)
  set(VMZIM_WINE_SYSTEM_DIR system32)
  set(VMZIM_TYPELIB_PLATFORM win64)
else()
  set(VMZIM_WINE_SYSTEM_LOADER ${VMZIM_WINE_PROGRAM})
  set(VMZIM_WINE_SYSTEM_DIR syswow64)
  set(VMZIM_TYPELIB_PLATFORM win32)
endif()
set(VMZIM_WINE_SYSTEM_RUN /bin/sh ${VMZIM_WINE_SCRIPT} run ${VMZIM_WINE_SYSTEM_LOADER}
    ${VMZIM_WINESERVER_PROGRAM} ${VMZIM_WINEPREFIX})

function(vmzim_add_wine_fixture)
  add_test(NAME wine_prefix_setup COMMAND /bin/sh ${VMZIM_WINE_SCRIPT} setup ${VMZIM_WINE_ARGS})
  add_test(NAME wine_prefix_cleanup COMMAND /bin/sh ${VMZIM_WINE_SCRIPT} cleanup ${VMZIM_WINE_ARGS})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)
endfunction()

# One test checks that every Windows binary registered here depends on
# system DLLs only. Test suites register themselves; the module adds its DLL
# with vmzim_check_windows_imports(target).
find_program(VMZIM_OBJDUMP NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump objdump REQUIRED)

function(vmzim_check_windows_imports target)
  set_property(GLOBAL APPEND PROPERTY VMZIM_WINDOWS_BINARIES ${target})
endfunction()

function(vmzim_add_import_check)
  get_property(targets GLOBAL PROPERTY VMZIM_WINDOWS_BINARIES)
  if(NOT targets)
    return()
  endif()
  set(files)
  foreach(target IN LISTS targets)
    list(APPEND files $<TARGET_FILE:${target}>)
  endforeach()
  add_test(NAME windows_imports
           COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/cmake/check-imports.sh ${VMZIM_OBJDUMP} ${files})
  # GMP chooses no code at run time: its library must keep to the baseline
  # every processor of the DLL's Windows has (cmake/Gmp.cmake).
  if(TARGET vmzim_gmp_static)
    add_test(NAME windows_gmp_instructions
             COMMAND /bin/sh ${CMAKE_SOURCE_DIR}/cmake/check-instructions.sh ${VMZIM_OBJDUMP}
                     $<TARGET_PROPERTY:vmzim_gmp_static,IMPORTED_LOCATION>)
  endif()
endfunction()
