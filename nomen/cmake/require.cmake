# nomen_require(<Package> <debian-package> [find_package arguments...])
#
# Finds a CMake package and, when it is missing, stops with a message that
# names the Debian package to install and the README's commands, instead of
# CMake's own error.
function(nomen_require package debian)
  find_package(${package} ${ARGN} QUIET)
  if(NOT ${package}_FOUND)
    message(FATAL_ERROR
      "${package} was not found. Install the Debian package ${debian} "
      "(apt-get install ${debian}), or run tests/run.sh, which installs "
      "everything the build and the tests need.")
  endif()
endfunction()
