# One place for the warnings every target is built with.
option(VELNORZUI_WERROR "Treat compiler warnings as errors" OFF)

function(velnorzui_apply_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wfloat-conversion -Wimplicit-fallthrough
    -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2)
  if(VELNORZUI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
