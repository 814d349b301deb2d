# vantrel_version_info(<target> <description>): on Windows, the program's version resource
# (name, description, the project's version), so that its properties and the installer show
# what it is. Nothing elsewhere.
function(vantrel_version_info target description)
  if(NOT WIN32)
    return()
  endif()
  set(_name ${target})
  set(_description "${description}")
  set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${_file} @ONLY)
  target_sources(${target} PRIVATE ${_file})
endfunction()
