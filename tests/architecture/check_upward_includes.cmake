# For each subsystem: a header of its own compiles through its include view,
# and a header of the subsystem above it is not found there.
#   cmake -DCXX=... -DVIEWS=... -DPUBLIC_INCLUDE=... -DSOURCE_ROOT=...
#         -DDEFINES=A,B=1 -DWORK=dir -P check_upward_includes.cmake
set(rows
  # target      | own header               | header of the subsystem above
  "vm_platform|platform/secure_memory.h|support/messages.h"
  "vm_support|support/messages.h|crypto/hex.h"
  "vm_crypto|crypto/hex.h|keyfile/key_file.h"
  "vm_keyfile|keyfile/key_file.h|medium/security_medium.h"
  "vm_medium|medium/security_medium.h|com/com_module.h")

string(REPLACE "," ";" defines "${DEFINES}")
list(TRANSFORM defines PREPEND "-D")

# Compiles a file that includes header with the include view of target;
# sets ok and output in the caller.
function(compile_include target header)
  set(probe ${WORK}/upward_include_probe.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only ${defines} -I${VIEWS}/${target} -I${PUBLIC_INCLUDE} ${probe}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    set(ok TRUE PARENT_SCOPE)
  else()
    set(ok FALSE PARENT_SCOPE)
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 target)
  list(GET row 1 own)
  list(GET row 2 above)
  if(NOT EXISTS ${SOURCE_ROOT}/${above})
    message(SEND_ERROR "${above} is not in the tree: the row of ${target} checks nothing")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  compile_include(${target} ${own})
  if(NOT ok)
    message(SEND_ERROR "${target}: its own header ${own} does not compile:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
  compile_include(${target} ${above})
  if(ok OR NOT output MATCHES "${above}: No such file or directory")
    message(SEND_ERROR "${target}: including ${above} was not refused:\n${output}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${target} refuses ${above}:\n${output}")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering check(s) failed")
endif()
