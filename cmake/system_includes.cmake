# Run as a build step (cmake -P) before host/ is built, and so before
# anything else: the operating system's headers (<unistd.h>, <fcntl.h>,
# <dirent.h>, <poll.h>, <termios.h>, <signal.h> and <sys/...>) may be
# included only in host/, doorkit/ and hostsim/, so that every call to the
# system goes through them.
#   -DSRC=the src folder -DSTAMP=file touched when all is well
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
list(SORT files)
set(refused)
foreach(file ${files})
  if(file MATCHES "^(host|doorkit|hostsim)/")
    continue()
  endif()
  file(STRINGS ${SRC}/${file} lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*<((unistd|fcntl|dirent|poll|termios|signal)\\.h|sys/[^>]*)>")
  foreach(line ${lines})
    string(REGEX MATCH "<[^>]*>" header "${line}")
    list(APPEND refused "src/${file}: ${header}")
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "Only host/, doorkit/ and hostsim/ reach the operating system; "
                      "these includes are not allowed elsewhere in src/:\n  ${text}")
endif()
file(TOUCH ${STAMP})
