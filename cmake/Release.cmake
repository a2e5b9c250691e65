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

# Unused sections of the C dependencies (built one section per function)
# are dropped; C++ objects keep theirs through their unwind tables.
function(melvane_release_link_options target)
  target_link_options(${target} PRIVATE -s LINKER:--gc-sections)
endfunction()
