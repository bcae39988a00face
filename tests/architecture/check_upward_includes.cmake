# For each subsystem: a header of its own compiles with the compile line the
# build really uses for the subsystem's sources (its include view and every
# include folder that its linked targets bring), and a header of the
# subsystem above it is not found there. A link that reaches up (keyfile
# linking vm_medium) puts the upper view on that line and fails the check.
#   cmake -DCOMPILE_COMMANDS=.../compile_commands.json -DSOURCE_ROOT=...
#         -DWORK=dir -P check_upward_includes.cmake
set(rows
  # target      | own header               | header of the subsystem above
  "vm_platform|platform/secure_memory.h|com_runtime/com_types.h"
  "vm_com_runtime|com_runtime/com_types.h|support/messages.h"
  "vm_support|support/messages.h|crypto/hex.h"
  "vm_crypto|crypto/hex.h|keyfile/key_file.h"
  "vm_keyfile|keyfile/key_file.h|medium/security_medium.h"
  "vm_medium|medium/security_medium.h|com/com_module.h")

file(READ ${COMPILE_COMMANDS} commands)
string(JSON command_count LENGTH "${commands}")
math(EXPR last_command "${command_count} - 1")

# The compile line of one source of target, as a list of arguments without
# the source, the object and the dependency file; sets line in the caller.
function(compile_line_of target)
  foreach(i RANGE ${last_command})
    string(JSON command GET "${commands}" ${i} command)
    if(command MATCHES "CMakeFiles/${target}\\.dir/")
      string(JSON directory GET "${commands}" ${i} directory)
      separate_arguments(arguments UNIX_COMMAND "${command}")
      set(kept)
      set(skip_next FALSE)
      foreach(argument IN LISTS arguments)
        if(skip_next)
          set(skip_next FALSE)
        elseif(argument MATCHES "^-(o|c|MT|MF|MQ)$")
          set(skip_next TRUE)
        elseif(NOT argument MATCHES "^-(MD|MMD)$")
          list(APPEND kept "${argument}")
        endif()
      endforeach()
      set(line "${kept}" PARENT_SCOPE)
      set(line_directory "${directory}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(line "" PARENT_SCOPE)
endfunction()

# Compiles a file that includes header with line; sets ok and output in the
# caller.
function(compile_include header)
  set(probe ${WORK}/upward_include_probe.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${line} -fsyntax-only ${probe}
    WORKING_DIRECTORY ${line_directory}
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
  compile_line_of(${target})
  if(NOT line)
    message(SEND_ERROR "${target} has no source in ${COMPILE_COMMANDS}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  compile_include(${own})
  if(NOT ok)
    message(SEND_ERROR "${target}: its own header ${own} does not compile:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
  compile_include(${above})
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
