# The side-by-side assembly of the Windows DLL: the identity its component
# manifest declares and an application manifest depends on.
set(VMZIM_ASSEMBLY_NAME Velmont.vmzimrdh)
set(VMZIM_ASSEMBLY_VERSION ${PROJECT_VERSION}.0)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VMZIM_MANIFEST_ARCHITECTURE amd64)
else()
  set(VMZIM_MANIFEST_ARCHITECTURE x86)
endif()
