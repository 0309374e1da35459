# Runs CheckNoMutableStatics.cmake on ARCHIVE and checks its verdict: with EXPECT_FAILURE, that it
# failed and named every one of the |-separated NAMES; otherwise that it passed.
execute_process(COMMAND ${CMAKE_COMMAND} -DNM=${NM} -DARCHIVE=${ARCHIVE} -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXPECT_FAILURE)
  if(status EQUAL 0)
    message(FATAL_ERROR "the guard let file-scope state through in ${ARCHIVE}")
  endif()
  string(REPLACE "|" ";" names "${NAMES}")
  foreach(name IN LISTS names)
    string(FIND "${output}" "${name}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the guard did not name ${name}:\n${output}")
    endif()
  endforeach()
elseif(NOT status EQUAL 0)
  message(FATAL_ERROR "the guard refused constants:\n${output}")
endif()
