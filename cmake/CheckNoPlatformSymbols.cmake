# Fails when the static library ARCHIVE calls into a platform library: SDL, SDL2_image,
# Pango, Cairo, fontconfig, GL (through libepoxy) or curl. Run with cmake -DNM=... -DARCHIVE=... -P.
execute_process(COMMAND ${NM} -u --format=posix ${ARCHIVE}
  OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${ARCHIVE}")
endif()
string(REGEX MATCHALL "(^|\n)(SDL_|TTF_|IMG_|pango_|cairo_|Fc[A-Z]|epoxy_|gl[A-Z]|curl_)[A-Za-z0-9_]*" platform_calls "${undefined}")
if(platform_calls)
  string(REPLACE "\n" " " platform_calls "${platform_calls}")
  message(FATAL_ERROR "${ARCHIVE} calls platform functions:${platform_calls}")
endif()
