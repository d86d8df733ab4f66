# Collects the .cpp and .h files under the given folders. CONFIGURE_DEPENDS
# makes a new file part of the build without touching any CMakeLists.
function(vendaro_collect_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.h")
    list(APPEND result ${found})
  endforeach()
  # An empty library is not allowed; keep a placeholder unit for empty layers.
  if(NOT result)
    set(result "${CMAKE_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
