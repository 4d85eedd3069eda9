# The system-include fence stops a real build: a scratch project wired as
# the top CMakeLists.txt wires src/, built with a clean tree, with files
# that include the system's headers outside host/, doorkit/ and hostsim/,
# and clean again.
#   -DFENCE=cmake/system_fence.cmake -DWORK=scratch folder
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/project/src)
file(WRITE ${WORK}/project/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(fence_probe NONE)
include(${FENCE})
add_custom_target(probe ALL COMMAND \${CMAKE_COMMAND} -E touch \${CMAKE_BINARY_DIR}/probe.built)
tolvane_system_fence(\${CMAKE_SOURCE_DIR}/src probe)
")
# Allowed: the three folders, other headers, quoted includes and comments.
file(WRITE ${src}/host/file.cpp "#include <fcntl.h>\n#include <sys/stat.h>\n#include <unistd.h>\n")
file(WRITE ${src}/doorkit/link.h "#pragma once\n#include <termios.h>\n#include <poll.h>\n")
file(WRITE ${src}/hostsim/main.cpp "#include <signal.h>\n#include <dirent.h>\n")
file(WRITE ${src}/records/clean.cpp
     "#include <string>\n#include \"records/unistd.h\"\n// #include <unistd.h> is for host/\n#include <csignal_like>\n")

function(build expect_ok what)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/project -B ${WORK}/build ${ARGN}
                  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "${what}: the scratch project does not configure:\n${out}")
  endif()
  file(REMOVE ${WORK}/build/probe.built)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
                  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_ok AND (NOT built EQUAL 0 OR NOT EXISTS ${WORK}/build/probe.built))
    message(FATAL_ERROR "${what}: the build was refused:\n${out}")
  endif()
  if(NOT expect_ok AND (built EQUAL 0 OR EXISTS ${WORK}/build/probe.built))
    message(FATAL_ERROR "${what}: the build went on:\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

build(TRUE "a clean tree")

file(WRITE ${src}/records/bad.cpp "#include <string>\n#include <unistd.h>\n")
file(WRITE ${src}/setup/deep/probe.h "#pragma once\n  #  include <sys/types.h>\n")
file(WRITE ${src}/door/screens/menu.cpp "#include<signal.h>\n#include <dirent.h>\n")
build(FALSE "system headers outside the three folders")
foreach(named "src/records/bad.cpp: <unistd.h>" "src/setup/deep/probe.h: <sys/types.h>"
              "src/door/screens/menu.cpp: <signal.h>" "src/door/screens/menu.cpp: <dirent.h>")
  string(FIND "${output}" "${named}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the refusal does not name \"${named}\":\n${output}")
  endif()
endforeach()
string(FIND "${output}" "src/host/" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "host/ is named among the refused:\n${output}")
endif()

file(REMOVE ${src}/setup/deep/probe.h ${src}/door/screens/menu.cpp)
build(FALSE "one file left that includes one")

file(REMOVE ${src}/records/bad.cpp)
build(TRUE "the tree made clean again")
file(REMOVE_RECURSE ${WORK})
