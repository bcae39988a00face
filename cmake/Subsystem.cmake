# One static library per subsystem of src/, each compiled against an include
# view that holds its own folder and the folders of the subsystems below it,
# and nothing else of src/. The includes stay "subsystem/header.h"; one that
# names a subsystem above does not compile ("No such file or directory"):
#   platform <- com_runtime <- support <- crypto <- keyfile <- medium <- com
# Included by each subsystem folder, so the two variables exist in each.
get_filename_component(VMZIM_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(VMZIM_INCLUDE_VIEWS ${CMAKE_BINARY_DIR}/include-views)

# vmzim_include_view(TARGET FOLDER...): TARGET and everything that links it
# see src/FOLDER as "FOLDER/..." for each FOLDER named, through symbolic
# links in ${VMZIM_INCLUDE_VIEWS}/TARGET.
function(vmzim_include_view target)
  set(view ${VMZIM_INCLUDE_VIEWS}/${target})
  file(MAKE_DIRECTORY ${view})
  # Links left by an earlier configure go first; file(REMOVE) removes a link,
  # never the folder it points to.
  file(GLOB stale LIST_DIRECTORIES true ${view}/*)
  foreach(entry IN LISTS stale)
    file(REMOVE ${entry})
  endforeach()
  foreach(folder IN LISTS ARGN)
    file(CREATE_LINK ${VMZIM_SOURCE_ROOT}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
endfunction()

# vmzim_subsystem(FOLDER [TARGET name] SOURCES file... SEES folder...
#                 LINKS target...): the library vm_FOLDER (or TARGET) from its
# sources, seeing src/FOLDER and the folders of SEES, linking LINKS publicly.
function(vmzim_subsystem folder)
  cmake_parse_arguments(SUB "" "TARGET" "SOURCES;SEES;LINKS" ${ARGN})
  if(NOT SUB_TARGET)
    set(SUB_TARGET vm_${folder})
  endif()
  add_library(${SUB_TARGET} STATIC ${SUB_SOURCES})
  vmzim_include_view(${SUB_TARGET} ${SUB_SEES} ${folder})
  target_link_libraries(${SUB_TARGET} PUBLIC ${SUB_LINKS} PRIVATE vmzim_warnings)
endfunction()
