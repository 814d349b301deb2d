# Wide warnings, as errors, on our own targets only.
function(vantrel_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual -Wnull-dereference
    $<$<NOT:$<BOOL:${VANTREL_SANITIZE}>>:-fstack-protector-strong>
    $<$<AND:$<NOT:$<CONFIG:Debug>>,$<NOT:$<BOOL:${VANTREL_SANITIZE}>>>:-D_FORTIFY_SOURCE=2>)
  get_target_property(_type ${target} TYPE)
  if(WIN32)
    # PE images: address-space layout randomisation (64-bit too) and no executable data.
    if(_type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,--dynamicbase,--nxcompat,--high-entropy-va)
    endif()
    return()
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(_type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -pie -Wl,-z,relro,-z,now)
  endif()
endfunction()
