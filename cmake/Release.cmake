# The release configuration (-DMELVANE_RELEASE=ON, scripts/release.sh):
# everything optimised for size with whole-program optimisation. Only the
# shipped programs and the benchmark harnesses are built in it; tests keep
# their own configuration with debug information.

# One partition: GCC 12 fails with an internal error at -Os when the program
# is split into several. The archiver wrappers (CMAKE_<LANG>_COMPILER_AR)
# keep the intermediate code in the static libraries usable.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
# Also for third-party projects that declare an older CMake.
set(CMAKE_POLICY_DEFAULT_CMP0069 NEW)
add_link_options(-flto-partition=one)

# No run-time type information: nothing asks for it, and exceptions still
# get the type descriptions they are matched by.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)

# Only the members of std::string and std::wstring the programs use
# (release/StringInstantiations.h).
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_CURRENT_LIST_DIR}/release/StringInstantiations.h>)

# Unused sections of the C dependencies (built one section per function)
# are dropped; C++ objects keep theirs through their unwind tables.
function(melvane_release_link_options target)
  target_link_options(${target} PRIVATE -s LINKER:--gc-sections)
endfunction()

# The programs' link time stamp is the release's date (scripts/release.sh
# takes it from the commit), so that the same source gives the same bytes on
# any day. The linker reads it from SOURCE_DATE_EPOCH; as part of the link
# command, a new date links the programs anew.
set(MELVANE_SOURCE_DATE_EPOCH "" CACHE STRING "Link time stamp of the programs, in seconds since 1970")
if(MELVANE_SOURCE_DATE_EPOCH)
  foreach(lang C CXX)
    set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${MELVANE_SOURCE_DATE_EPOCH})
  endforeach()
endif()
