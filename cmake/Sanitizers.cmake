# VELNORZUI_SANITIZE selects a sanitizer build: "address" (ASan + UBSan) or "thread" (TSan). Both
# work with g++ and clang.
set(VELNORZUI_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(VELNORZUI_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # clang's pointer-overflow check fires inside the header-only JSON library on every document;
  # the library's headers are left out of that one check, our code keeps it. g++ does not report
  # that fault.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/rapidjson-ubsan-ignorelist.txt)
  endif()
elseif(VELNORZUI_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELNORZUI_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown VELNORZUI_SANITIZE value: ${VELNORZUI_SANITIZE}")
endif()
