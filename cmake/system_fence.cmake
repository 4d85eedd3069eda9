# tolvane_system_fence(SRC TARGET): a build step that runs
# cmake/system_includes.cmake over every header and source file below SRC
# before TARGET is built; a file outside host/, doorkit/ and hostsim/ that
# includes one of the operating system's headers stops the build with its
# name and the header's.
function(tolvane_system_fence src target)
  file(GLOB_RECURSE fenced CONFIGURE_DEPENDS ${src}/*.h ${src}/*.cpp)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/system_includes.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/system_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSRC=${src} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${fenced} ${script}
    COMMENT "Checking that only host/, doorkit/ and hostsim/ include the system's headers"
    VERBATIM)
  add_custom_target(${target}_system_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_system_includes)
endfunction()
