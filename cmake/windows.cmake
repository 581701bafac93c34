# The Windows build (cmake/mingw-w64.cmake): host tools, GoogleTest and the
# Wine emulator for CTest. Included by the top-level CMakeLists.txt.
if(NOT CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "The Windows build is a cross build: configure with -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake")
endif()

# The zip holds the programs and their manuals side by side, no folders.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Where the programs are installed")

# --- Build tools that run on the host: the document generator, the record
# stamper, the icon painter and (for the tests) the sample-menu maker. Either a host build
# directory that holds them is named (MENUTOOLS_HOST_TOOLS_DIR, for instance
# the Linux build, whose carvolt the end-to-end tests then compare with), or
# they are built here for the host as an external project of these sources.
set(MENUTOOLS_HOST_TOOLS_DIR "" CACHE PATH "A host build directory with viewer/docgen, viewer/recstamp and tools/mkmenu")
if(MENUTOOLS_HOST_TOOLS_DIR)
  set(host_tools ${MENUTOOLS_HOST_TOOLS_DIR})
  add_custom_target(menutools_host_tools)
else()
  include(ExternalProject)
  set(host_tools ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(menutools_host_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${host_tools}
    CMAKE_ARGS -DMENUTOOLS_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target docgen recstamp mkmenu mkicon
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_tools}/viewer/docgen ${host_tools}/viewer/recstamp ${host_tools}/tools/mkmenu
                     ${host_tools}/tools/mkicon)
endif()
foreach(tool viewer/docgen viewer/recstamp tools/mkmenu tools/mkicon)
  get_filename_component(name ${tool} NAME)
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${host_tools}/${tool})
  add_dependencies(${name} menutools_host_tools)
endforeach()
# The Linux carvolt of a named host build, for the byte-for-byte comparison.
set(MENUTOOLS_LINUX_CARVOLT "")
if(MENUTOOLS_HOST_TOOLS_DIR AND EXISTS ${MENUTOOLS_HOST_TOOLS_DIR}/upgrade/carvolt)
  set(MENUTOOLS_LINUX_CARVOLT ${MENUTOOLS_HOST_TOOLS_DIR}/upgrade/carvolt)
endif()

# --- Running Windows programs under Wine. Each build has its own prefix;
# tests/windows/run-suite.sh starts its wineserver before CTest and stops it
# after.
set(MENUTOOLS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "The Wine prefix the tests run in")
set(MENUTOOLS_WINLAUNCH ${CMAKE_BINARY_DIR}/tests/windows/winlaunch.exe)
set(CMAKE_CROSSCOMPILING_EMULATOR
  ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${MENUTOOLS_WINEPREFIX} ${MENUTOOLS_WINLAUNCH})

# --- GoogleTest, built from Debian's sources with the cross compiler.
if(MENUTOOLS_TESTS)
  set(MENUTOOLS_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${MENUTOOLS_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# menutools_check_imports(TARGET): fails the build when TARGET needs a DLL
# that is not the system's own.
set(MENUTOOLS_SYSTEM_DLLS KERNEL32.dll msvcrt.dll USER32.dll ADVAPI32.dll)
function(menutools_check_imports target)
  string(REPLACE ";" "," allowed "${MENUTOOLS_SYSTEM_DLLS}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${MINGW_OBJDUMP} -DEXE=$<TARGET_FILE:${target}>
            -DALLOWED=${allowed} -P ${PROJECT_SOURCE_DIR}/cmake/check-imports.cmake
    COMMENT "Checking the DLLs ${target} imports")
endfunction()

# --- Each program's icon, manifest and version information.
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/windows-resources.cmake)

# The layers of the Windows build (the sample-menu tool is a Linux one).
set(MENUTOOLS_LAYERS platform conlib viewer upgrade)
