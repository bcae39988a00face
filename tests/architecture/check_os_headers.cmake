# Only the operating-system seam includes the operating system: a source of
# src/, tools/ or plugins/ that includes <windows.h>, another header of the
# Windows SDK or the C runtime's Windows extras (<io.h>), or a POSIX header
# (<unistd.h>, <dlfcn.h>, <sys/...>) fails this check, wherever it stands,
# also behind an #ifdef. Allowed to: the seam's implementations
# (src/platform/posix, src/platform/windows) and the COM runtime's Windows
# part (src/com_runtime/windows), which is the system's COM API. Not
# checked: bench/, fuzz/ and tests/, hosts and test rigs that may call the
# system themselves; include/vmzimrdh.h, the public header, which brings
# the system's COM headers on Windows as its hosts expect; and the DLL's
# resource script (src/com/windows/vmzimrdh.rc), which is no C++ and takes
# <winver.h> for the version resource. The headers of ISO C (<string.h>,
# <errno.h>, ...) are not the system's; <signal.h> counts, since our C++
# takes <csignal> for the standard part.
#   cmake -DPROJECT_ROOT=... -DWORK=dir -P check_os_headers.cmake
set(scanned_folders src tools plugins)
set(allowed_folders src/platform/posix src/platform/windows src/com_runtime/windows)
set(source_globs *.c *.cc *.cpp *.cxx *.h *.hpp *.inc)

set(windows_headers "win[a-z0-9_]*|windef|ole2|oleauto|olectl|objbase|combaseapi|oaidl|ocidl|unknwn|objidl|shlobj|shlwapi|shellapi|aclapi|accctrl|sddl|bcrypt|ncrypt|ntstatus|ntdef|psapi|tlhelp32|dbghelp|lmcons|userenv|io|direct|process|conio|share|tchar")
set(posix_headers "unistd|fcntl|dlfcn|termios|termio|signal|pthread|dirent|poll|pwd|grp|sched|semaphore|spawn|syslog|utime|utmpx?|glob|fnmatch|libgen|strings|netdb|aio|mqueue|link|elf|execinfo|langinfo|nl_types|iconv|ucontext|wordexp|ftw|regex|paths|mntent|alloca|malloc|features|endian|byteswap|err|error")
set(os_header_regex "^((${windows_headers}|${posix_headers})\\.h|(sys|netinet|arpa|net|linux|asm|bits|mach)/.*)$")

# The OS headers that file includes; sets found in the caller.
function(os_includes_of file)
  set(found)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include(_next)?[ \t]*[<\"]([^>\"]+)[>\"]")
      set(written "${CMAKE_MATCH_2}")
      string(TOLOWER "${written}" header)
      if(header MATCHES "${os_header_regex}")
        list(APPEND found "${written}")
      endif()
    endif()
  endforeach()
  set(found "${found}" PARENT_SCOPE)
endfunction()

# The check refuses what it is meant to: a probe with one include of each
# kind, written as the tree might write them.
set(probe ${WORK}/os_header_probe.cpp)
file(WRITE ${probe} "#include <string>\n#include <cerrno>\n#include \"platform/file.h\"\n"
                    "#ifdef _WIN32\n#  include <Windows.h>\n#else\n# include <sys/stat.h>\n#endif\n"
                    "#include\t<dlfcn.h>\n#include \"io.h\"\n")
os_includes_of(${probe})
if(NOT found STREQUAL "Windows.h;sys/stat.h;dlfcn.h;io.h")
  message(FATAL_ERROR "the check does not see the probe's OS headers (it found: ${found})")
endif()

set(failures 0)
set(checked 0)
foreach(folder IN LISTS scanned_folders)
  set(globs)
  foreach(glob IN LISTS source_globs)
    list(APPEND globs ${PROJECT_ROOT}/${folder}/${glob})
  endforeach()
  file(GLOB_RECURSE files ${globs})
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${PROJECT_ROOT} ${file})
    set(allowed FALSE)
    foreach(exempt IN LISTS allowed_folders)
      if(relative MATCHES "^${exempt}/")
        set(allowed TRUE)
      endif()
    endforeach()
    if(allowed)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    os_includes_of(${file})
    if(found)
      string(REPLACE ";" ", " found "${found}")
      message(SEND_ERROR "${relative} includes the operating system (${found}): "
                         "its calls belong behind a header of src/platform")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(checked LESS 50)
  message(FATAL_ERROR "only ${checked} sources under ${PROJECT_ROOT} were checked")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} source(s) include operating-system headers")
endif()
message(STATUS "${checked} sources of ${scanned_folders} include no operating-system header")
