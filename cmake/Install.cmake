# What `cmake --install` puts where: the Linux library with its ABI version
# (libvmzimrdh.so.1), the public header, rdhtool with its man page, the
# documents, and the files by which a host finds the installed copy
# (pkg-config's vmzimrdh.pc and CMake's find_package(vmzimrdh)).
include(CMakePackageConfigHelpers)

set(VMZIM_SOVERSION 1)
set(VMZIM_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vmzimrdh)

if(TARGET vmzimrdh AND NOT WIN32)
  # The SONAME changes only when the exported functions or the interfaces'
  # layout change in a way that breaks a host built against an older header.
  set_target_properties(vmzimrdh PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${VMZIM_SOVERSION})
  # Not in the exported targets: hosts open the library by path and do not
  # link it.
  install(TARGETS vmzimrdh
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
endif()

# The header, as an interface target of its own so that the exported
# package names it (vmzimrdh::vmzimrdh: the header's folder and the dynamic
# loader's library, which the host uses to open the component).
add_library(vmzimrdh_headers INTERFACE)
target_include_directories(vmzimrdh_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(NOT WIN32)
  target_link_libraries(vmzimrdh_headers INTERFACE ${CMAKE_DL_LIBS})
endif()
set_target_properties(vmzimrdh_headers PROPERTIES EXPORT_NAME vmzimrdh)
install(TARGETS vmzimrdh_headers EXPORT vmzimrdhTargets)
install(FILES ${PROJECT_SOURCE_DIR}/include/vmzimrdh.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# rdhtool and its manual page: tools/rdhtool/CMakeLists.txt.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The project's licence and the third-party notices (each library's licence
# and where its exact source is), in every installed copy and zip.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.md")

if(WIN32)
  # The Windows package (make package, or cpack in a Windows build tree): one
  # zip per architecture with the DLL and its type library, rdhtool.exe, the
  # header, the documents and an installation text. The DLL's own install
  # rules are in src/com.
  # INSTALL.txt's commands name the zip's own folder and the folders and
  # programs of the zip's platform; a test runs them as they stand.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VMZIM_PACKAGE_ARCHITECTURE x64)
    set(VMZIM_PACKAGE_BITS 64-bit)
    set(VMZIM_PACKAGE_OTHER_NOTE "")
    set(VMZIM_PACKAGE_MACHINE_FOLDER "C:\\Program Files")
    set(VMZIM_PACKAGE_REGSVR32 regsvr32)
    set(VMZIM_PACKAGE_CSCRIPT cscript)
    set(VMZIM_PACKAGE_REGSVR32_NOTE "(regsvr32 and cscript are the 64-bit ones of C:\\Windows\\System32, which a\ncommand prompt finds.)")
  else()
    set(VMZIM_PACKAGE_ARCHITECTURE x86)
    set(VMZIM_PACKAGE_BITS 32-bit)
    set(VMZIM_PACKAGE_OTHER_NOTE " (a VB6 program, a 32-bit Office);\n64-bit programs need the x64 zip, which installs beside this one")
    set(VMZIM_PACKAGE_MACHINE_FOLDER "C:\\Program Files (x86)")
    set(VMZIM_PACKAGE_REGSVR32 "C:\\Windows\\SysWOW64\\regsvr32")
    set(VMZIM_PACKAGE_CSCRIPT "C:\\Windows\\SysWOW64\\cscript")
    set(VMZIM_PACKAGE_REGSVR32_NOTE "(The commands name the 32-bit regsvr32 and cscript of C:\\Windows\\SysWOW64, as\n64-bit Windows needs for a 32-bit component; on 32-bit Windows, type\nregsvr32 and cscript alone, and C:\\Program Files instead of\nC:\\Program Files (x86).)")
  endif()
  set(VMZIM_PACKAGE_TOP vmzimrdh-${PROJECT_VERSION}-windows-${VMZIM_PACKAGE_ARCHITECTURE})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/INSTALL-windows.txt.in
                 ${PROJECT_BINARY_DIR}/package/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/package/INSTALL.txt DESTINATION .)
  # The README's signing script (which the script tests run), for INSTALL.txt's trial.
  install(FILES ${PROJECT_SOURCE_DIR}/tests/com_dll/readme_sign.vbs DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME sign.vbs)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME vmzimrdh)
  set(CPACK_PACKAGE_VENDOR Velmont)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME ${VMZIM_PACKAGE_TOP})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

install(EXPORT vmzimrdhTargets NAMESPACE vmzimrdh:: DESTINATION ${VMZIM_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/vmzimrdhConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/vmzimrdhConfig.cmake
  INSTALL_DESTINATION ${VMZIM_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vmzimrdhConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/vmzimrdhConfig.cmake
              ${PROJECT_BINARY_DIR}/package/vmzimrdhConfigVersion.cmake
        DESTINATION ${VMZIM_CMAKE_PACKAGE_DIR})

if(NOT WIN32)
  # pkg-config: the prefix is found from the .pc file's own place, so the
  # installed tree can be moved (pkg-config's pcfiledir).
  file(RELATIVE_PATH VMZIM_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" VMZIM_PC_TO_PREFIX "${VMZIM_PC_TO_PREFIX}")
  set(VMZIM_DL_LINK "")
  foreach(library IN LISTS CMAKE_DL_LIBS)
    string(APPEND VMZIM_DL_LINK " -l${library}")
  endforeach()
  string(STRIP "${VMZIM_DL_LINK}" VMZIM_DL_LINK)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/vmzimrdh.pc.in ${PROJECT_BINARY_DIR}/package/vmzimrdh.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/vmzimrdh.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
