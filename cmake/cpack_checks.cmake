# Read by cpack before it packs: a package must say who maintains it and
# where the project lives. Set them when configuring:
#   cmake -S . -B build -DTOLVANE_MAINTAINER="Name <address>" -DTOLVANE_HOMEPAGE=https://...
foreach(field MAINTAINER HOMEPAGE)
  if("${CPACK_DEBIAN_PACKAGE_${field}}" STREQUAL "")
    message(FATAL_ERROR "cpack: TOLVANE_${field} is empty. Configure the build with "
                        "-DTOLVANE_MAINTAINER=\"Name <address>\" and -DTOLVANE_HOMEPAGE=URL "
                        "before making a package.")
  endif()
endforeach()
