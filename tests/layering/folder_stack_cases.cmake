# Each case is a source tree of one file that includes one header; the guard must accept the tree
# or refuse it as the case says. Run with cmake -DCHECKER=... -DWORK_DIR=... -P.
#        folder of the file | file                | include line                            | expected
set(cases
  "navigation|Scene.cpp|#include \"engine/base/Director.h\"|accepted"
  "navigation|Scene.h|#include \"navigation/ZUINode.h\"|accepted"
  "app|Delegate.cpp|#include \"widgets/Jump.h\"|accepted"
  "widgets|Jump.cpp|  #  include \"screens/WidgetContext.h\"|accepted"
  "screens|Loader.cpp|#include <navigation/Navigate2D.h>|accepted"
  "screens|Loader.cpp|#include \"rapidjson/document.h\"|accepted"
  "navigation|Scene.h|#include \"net/CallData.h\"|refused"
  "net|Fetch.cpp|#include \"widgets/ZUINode.h\"|refused"
  "screens|Registry.cpp|#include \"widgets/Jump.h\"|refused"
  "screens|Showcase.h|  #  include \"app/ShowcaseScene.h\"|refused"
  "engine|Node.h|#include \"navigation/Navigate2D.h\"|refused"
  "widgets|Jump.h|#include \"app/StartScreen.h\"|refused"
  "net|Fetch.h|#include <screens/ScreenBuilder.h>|refused")
set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 folder)
  list(GET fields 1 name)
  list(GET fields 2 line)
  list(GET fields 3 expected)
  set(tree "${WORK_DIR}/case-${index}")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${folder}/${name}" "${line}\nint unused();\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECKER}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE report)
  if(status EQUAL 0)
    set(outcome accepted)
  else()
    set(outcome refused)
    if(NOT report MATCHES "${folder}/${name}")
      list(APPEND failures "${folder}/${name} with '${line}': refused without naming the file")
    endif()
  endif()
  if(NOT outcome STREQUAL expected)
    list(APPEND failures "${folder}/${name} with '${line}': ${outcome}, expected ${expected}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  list(JOIN failures "\n  " shown)
  message(FATAL_ERROR "the folder stack's guard got cases wrong:\n  ${shown}")
endif()
