# GMP for the Windows builds, from the source in third_party/gmp (checked by
# its sha256; nothing is fetched), built once per build tree with its own
# configure as a static library for the target of the toolchain. Makes the
# imported target vmzim_gmp_static.
include(ExternalProject)

set(VMZIM_GMP_SOURCE ${PROJECT_SOURCE_DIR}/third_party/gmp)
set(VMZIM_GMP_PREFIX ${CMAKE_BINARY_DIR}/gmp)
set(VMZIM_GMP_JOBS 4 CACHE STRING "Parallel jobs of GMP's own build")
# The processor GMP's configure builds for chooses its assembly loops
# (mpn/x86*/...) and, unless CFLAGS are given, its compiler flags. The DLLs
# must run on every processor their Windows runs on, and nothing chooses
# code at run time (no --enable-fat: 6.2.1 does not know current processor
# families and falls back to generic C). x64: the generic x86-64 loops.
# x86: the baseline is SSE2, which Windows 8 and later require and every
# x64 processor has. GMP's K8 loops (mpn/x86/k7, k7/mmx and mmx) use only
# i686 and MMX instructions and are the fastest 32-bit loops here; K8
# rather than Athlon, since for Athlon GMP's macros may emit the 3DNow!
# femms. The C parts get the SSE2 baseline (-march=pentium4) tuned for
# current processors. See docs/decisions.md ("GMP for Windows").
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VMZIM_GMP_HOST x86_64-w64-mingw32)
  set(VMZIM_GMP_FLAGS)
else()
  set(VMZIM_GMP_HOST k8-w64-mingw32)
  set(VMZIM_GMP_FLAGS ABI=32
      "CFLAGS=-O2 -pedantic -fomit-frame-pointer -m32 -march=pentium4 -mtune=generic")
endif()
find_program(VMZIM_MAKE NAMES make gmake REQUIRED)
find_program(VMZIM_M4 NAMES m4 REQUIRED)  # GMP's configure needs it

ExternalProject_Add(vmzim_gmp_build
  PREFIX ${VMZIM_GMP_PREFIX}
  URL ${VMZIM_GMP_SOURCE}/gmp_6.2.1+dfsg1.orig.tar.xz
  URL_HASH SHA256=471b9e463e04362a0124f215afc5f0a4b99caedeeb62634c61bbc12988efa64c
  # The archive's times, so that make sees configure and Makefile.in newer
  # than their autotools sources and runs no autotools.
  DOWNLOAD_EXTRACT_TIMESTAMP TRUE
  PATCH_COMMAND ${CMAKE_COMMAND}
    -DDEBIAN_TARBALL=${VMZIM_GMP_SOURCE}/gmp_6.2.1+dfsg1-1.1.debian.tar.xz
    -DDEBIAN_SHA256=4e3e324d72fe688e409c716d33b35aa8657f6016cc1aabd5d9c7ec137412e5ef
    -P ${PROJECT_SOURCE_DIR}/cmake/gmp-patch.cmake
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${VMZIM_GMP_HOST} --enable-static
    --disable-shared --prefix=<INSTALL_DIR> CC=${CMAKE_C_COMPILER} M4=${VMZIM_M4}
    ${VMZIM_GMP_FLAGS}
  BUILD_COMMAND ${VMZIM_MAKE} -j${VMZIM_GMP_JOBS}
  INSTALL_COMMAND ${VMZIM_MAKE} install
  BUILD_BYPRODUCTS <INSTALL_DIR>/lib/libgmp.a
  LOG_CONFIGURE TRUE LOG_BUILD TRUE LOG_INSTALL TRUE LOG_OUTPUT_ON_FAILURE TRUE)

ExternalProject_Get_Property(vmzim_gmp_build INSTALL_DIR)
file(MAKE_DIRECTORY ${INSTALL_DIR}/include)
add_library(vmzim_gmp_static STATIC IMPORTED GLOBAL)
set_target_properties(vmzim_gmp_static PROPERTIES
  IMPORTED_LOCATION ${INSTALL_DIR}/lib/libgmp.a
  INTERFACE_INCLUDE_DIRECTORIES ${INSTALL_DIR}/include)
add_dependencies(vmzim_gmp_static vmzim_gmp_build)
