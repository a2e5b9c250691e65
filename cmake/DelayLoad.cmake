# System libraries outside the system's KnownDLLs are never in a shipped
# program's import table: a DLL of the same name planted beside the program
# (installers run from the Downloads folder) would be loaded from there
# before any code of ours runs. They are delay-loaded instead: the first call
# loads them, after start-up has restricted the DLL search to the system
# folder.
#
# melvane_delay_import(<dll>) makes Delay::<dll> from cmake/delayload/<dll>.def,
# which lists the functions used, with their i686 stdcall decorations (the
# x86_64 build has one calling convention and no decorations, and drops
# them); a function missing there fails the link with an undefined __imp_
# reference. The library is made again only when its definitions change:
# dlltool's output differs on every run, and a new one relinks every program.
function(melvane_delay_import dll)
  set(def ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/delayload/${dll}.def)
  set(lib ${CMAKE_BINARY_DIR}/delayload/lib${dll}_delay.a)
  set(stamp ${lib}.sha1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/delayload)
  file(STRINGS ${def} functions REGEX "^[A-Za-z_][A-Za-z0-9_]*@[0-9]+$")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    file(READ ${def} definitions)
    string(REGEX REPLACE "@[0-9]+" "" definitions "${definitions}")
    set(arch_def ${CMAKE_BINARY_DIR}/delayload/${dll}.def)
    file(CONFIGURE OUTPUT ${arch_def} CONTENT "${definitions}" @ONLY)
    set(def ${arch_def})
    list(TRANSFORM functions REPLACE "@[0-9]+$" "")
    set(prefix "")
  else()
    # i686 C symbols carry a leading underscore.
    set(prefix "_")
  endif()
  file(SHA1 ${def} digest)
  set(made "")
  if(EXISTS ${stamp} AND EXISTS ${lib})
    file(READ ${stamp} made)
  endif()
  if(NOT made STREQUAL "${digest} ${CMAKE_DLLTOOL}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${def} --dllname ${dll}.dll --output-delaylib ${lib}
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dlltool could not make the delay-load library of ${dll}")
    endif()
    file(WRITE ${stamp} "${digest} ${CMAKE_DLLTOOL}")
  endif()
  # The linker drops an import stub's code when only its __imp_ slot is
  # referenced, as code compiled against dllimport declarations does; a
  # delay-load slot starts out pointing at that code, so each stub is kept.
  set(keep)
  foreach(function IN LISTS functions)
    list(APPEND keep "-Wl,-u,${prefix}${function}")
  endforeach()
  add_library(delay_${dll} STATIC IMPORTED GLOBAL)
  set_target_properties(delay_${dll} PROPERTIES IMPORTED_LOCATION ${lib} INTERFACE_LINK_OPTIONS "${keep}")
  add_library(Delay::${dll} ALIAS delay_${dll})
endfunction()

foreach(dll IN ITEMS bcrypt comctl32 crypt32 msimg32 netapi32 oleacc secur32 urlmon winhttp winmm wintrust wtsapi32)
  melvane_delay_import(${dll})
endforeach()

# The system's KnownDLLs (and ntdll, which every process has): the only
# libraries a shipped program may import statically.
set(MELVANE_ALLOWED_IMPORTS
  advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt normaliz nsi
  ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32)

# melvane_check_imports(<target>): the build fails when the program's import
# table names a library outside MELVANE_ALLOWED_IMPORTS.
function(melvane_check_imports target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.imports-checked)
  string(REPLACE ";" "," allowed "${MELVANE_ALLOWED_IMPORTS}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}> -DALLOWED=${allowed}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckImports.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/CheckImports.cmake
    COMMENT "Checking the static imports of ${target}")
  add_custom_target(${target}_imports ALL DEPENDS ${stamp})
endfunction()
