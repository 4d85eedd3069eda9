# tolvane_pure_library(TARGET OWN): a library of the rules in the calling
# folder (OWN, as src/ names it: door/rules), with a build step that runs
# cmake/pure_includes.cmake over its files before it is compiled, so a rule
# that includes anything but the standard library, records/ and its own
# folder stops the build. The caller links it to what it may use.
function(tolvane_pure_library target own)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/pure_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_SOURCE_DIR} -DOWN=${own} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/pure_includes.cmake
    DEPENDS ${sources} ${headers} ${CMAKE_SOURCE_DIR}/cmake/pure_includes.cmake
    COMMENT "Checking that ${own} includes nothing impure"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
