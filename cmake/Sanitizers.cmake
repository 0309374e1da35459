# VELNORZUI_SANITIZE selects a sanitizer build: "address" (ASan + UBSan) or "thread" (TSan).
set(VELNORZUI_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(VELNORZUI_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VELNORZUI_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELNORZUI_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown VELNORZUI_SANITIZE value: ${VELNORZUI_SANITIZE}")
endif()
