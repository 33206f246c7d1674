# The last install step: share/orvane/MANIFEST.sha256, the SHA-256 of every file installed
# before it, with paths relative to the install prefix in the form `sha256sum --check` reads.
# The startup diagnostics check an installed tree against it. Include it after every other
# install rule (install rules run in the order they are declared).
install(CODE [[
  set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(_manifest "${_root}/share/orvane/MANIFEST.sha256")
  set(_files ${CMAKE_INSTALL_MANIFEST_FILES})
  list(REMOVE_DUPLICATES _files)
  list(SORT _files)
  set(_lines "")
  foreach(_file IN LISTS _files)
    if(NOT IS_ABSOLUTE "${_file}")
      set(_file "${_root}/${_file}")
    endif()
    if(_file STREQUAL _manifest OR NOT EXISTS "${_file}" OR IS_DIRECTORY "${_file}")
      continue()
    endif()
    file(RELATIVE_PATH _relative "${_root}" "${_file}")
    file(SHA256 "${_file}" _digest)
    string(APPEND _lines "${_digest}  ${_relative}\n")
  endforeach()
  file(WRITE "${_manifest}" "${_lines}")
  message(STATUS "Installing: ${_manifest}")
]])
