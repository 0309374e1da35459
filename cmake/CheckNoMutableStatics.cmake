# Fails when the static library ARCHIVE holds mutable state at file scope: a global, a namespace-
# scope or static member variable, or a function-local static, that is not a constant (a constant
# that needs code to start, such as a static const std::string, counts too: make it constexpr).
# The program keeps such state in the objects that own it, all reached from the engine object;
# the one pointer to the current engine object is the exception. Run with cmake -DNM=...
# -DARCHIVE=... -P.
set(allowed "engine::(anonymous namespace)::currentEngine")

execute_process(COMMAND ${NM} -C --defined-only --format=sysv ${ARCHIVE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${ARCHIVE}")
endif()
string(REPLACE ";" "\\;" symbols "${symbols}")
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "\\|[ ]*(OBJECT|TLS)\\|")
    continue()
  endif()
  # Writable sections only; relocated constants (vtables, typeinfo) live in .data.rel.ro.
  if(NOT line MATCHES "\\|\\.(bss|data|tbss|tdata)[^|]*$" OR line MATCHES "\\|\\.data\\.rel\\.ro[^|]*$")
    continue()
  endif()
  string(REGEX REPLACE "[ ]*\\|.*$" "" name "${line}")
  # What the compiler, its runtime and the sanitizers put there themselves (clang names the
  # sanitizers' type and source-location records __unnamed_N).
  if(name MATCHES "^(DW\\.ref\\.|__odr_asan|__asan|__ubsan|__tsan|__sancov|__llvm|__gcov|__profc|__profd|__unnamed_)")
    continue()
  endif()
  list(FIND allowed "${name}" allowedIndex)
  if(allowedIndex EQUAL -1)
    list(APPEND found "${name}")
  endif()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "${ARCHIVE} keeps mutable state at file scope; move it into the object that "
                      "owns it (the engine object owns the services and the program's state):\n  ${listed}")
endif()
