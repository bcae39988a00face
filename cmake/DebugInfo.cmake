# The Windows binaries leave the link without their debug information and
# symbols: both move into NAME.debug beside the binary in the build tree (a
# debugger finds it through the binary's .gnu_debuglink section), and the
# binary keeps only what it runs with, so that what is installed and zipped
# is small and loads faster.
find_program(VMZIM_OBJCOPY NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objcopy objcopy REQUIRED)

function(vmzim_split_debug_info target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${VMZIM_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${VMZIM_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
