# Adds every source file below the given directories to a target: a new file needs no listing.
function(qef_add_sources target)
  list(TRANSFORM ARGN APPEND /*.cpp OUTPUT_VARIABLE patterns)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  target_sources(${target} PRIVATE ${sources})
endfunction()

# Builds the current directory as one subsystem of the library. The same objects go into the shared
# library and into the archive through which tests reach single kernels.
function(qef_add_subsystem name)
  add_library(qef_${name} OBJECT)
  qef_add_sources(qef_${name} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(qef_${name} PRIVATE qef_internal_headers)
  target_sources(qef_filters PRIVATE $<TARGET_OBJECTS:qef_${name}>)
  target_sources(qef_internals PRIVATE $<TARGET_OBJECTS:qef_${name}>)
endfunction()

# Sets `result` to the names of the directories in the current one that hold a CMakeLists.txt.
function(qef_list_subdirectories result)
  file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} */CMakeLists.txt)
  list(TRANSFORM lists REPLACE /CMakeLists.txt "")
  set(${result} ${lists} PARENT_SCOPE)
endfunction()
