# Run by cmake/Gmp.cmake in GMP's unpacked source: checks Debian's tarball,
# applies its fix of CVE-2021-43618, and takes the doc/ folder (which the
# +dfsg repack removed) out of the build.
file(SHA256 ${DEBIAN_TARBALL} actual)
if(NOT actual STREQUAL DEBIAN_SHA256)
  message(FATAL_ERROR "${DEBIAN_TARBALL}: sha256 ${actual}, expected ${DEBIAN_SHA256}")
endif()
file(ARCHIVE_EXTRACT INPUT ${DEBIAN_TARBALL} DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/debian-package
     PATTERNS debian/patches/CVE-2021-43618.patch)
find_program(PATCH NAMES patch REQUIRED)
execute_process(COMMAND ${PATCH} -p1 --forward --batch
                  -i ${CMAKE_CURRENT_BINARY_DIR}/debian-package/debian/patches/CVE-2021-43618.patch
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the CVE-2021-43618 patch does not apply")
endif()

# Replaces from (which must be there) in file. The file is then newer than
# its autotools source, so make runs no autotools.
function(replace_once file from to)
  file(READ ${file} text)
  string(FIND "${text}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file}: '${from}' not found")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()
replace_once(Makefile.in "demos tune doc\n" "demos tune\n")
replace_once(configure " doc/Makefile tune/Makefile" " tune/Makefile")
file(CHMOD configure PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
