# Run as a build step (cmake -P) by each tolvane_pure_library (door/rules,
# interbbs/rules): every file in DIR may include only the standard library,
# records/ and its own folder, so a rule that reaches for the session, a
# screen, the processor, doorkit/ or host/ stops the build.
#   -DDIR=folder -DOWN=door/rules -DSTAMP=file touched when all is well
file(GLOB files ${DIR}/*.h ${DIR}/*.cpp)
set(refused)
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    if(NOT line MATCHES "\"(${OWN}|records)/[^/\"]+\"")
      list(APPEND refused "${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(refused)
  list(JOIN refused "\n  " text)
  message(FATAL_ERROR "${OWN} is pure; these includes are not allowed there:\n  ${text}")
endif()
file(TOUCH ${STAMP})
