# Programs that users receive. Each is linked with a map beside it and with
# the project's own terminate handler and throwing functions (utils/src), and
# its build fails when the C++ library's locale and stream machinery got
# linked in. The release configuration (Release.cmake) also builds them for
# size and strips them.

set(MELVANE_LINKMAP ${CMAKE_CURRENT_LIST_DIR}/linkmap.py)
add_custom_target(shipped_programs)

# melvane_shipped_program(<target> SIZE_GOAL_BYTES <n> [PARTS <label>=<file>...])
# PARTS: files built into the program (a resource) whose share the size
# report prints.
function(melvane_shipped_program target)
  cmake_parse_arguments(S "" "SIZE_GOAL_BYTES" "PARTS" ${ARGN})
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:utils_terminate>)
  target_link_options(${target} PRIVATE LINKER:-Map=${map})
  if(MELVANE_RELEASE)
    melvane_release_link_options(${target})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND python3 ${MELVANE_LINKMAP} check --map ${map} --program $<TARGET_FILE:${target}>
    VERBATIM)
  add_dependencies(shipped_programs ${target})
  # One line per program for scripts/release.sh: name, file, map, size goal,
  # parts ("|" between them).
  list(JOIN S_PARTS "|" parts)
  set_property(GLOBAL APPEND_STRING PROPERTY MELVANE_SHIPPED_LIST
    "${target}\t$<TARGET_FILE:${target}>\t${map}\t${S_SIZE_GOAL_BYTES}\t${parts}\n")
endfunction()

# Called once after every program is declared.
function(melvane_write_shipped_list)
  get_property(list GLOBAL PROPERTY MELVANE_SHIPPED_LIST)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shipped-programs.txt CONTENT "${list}")
endfunction()
