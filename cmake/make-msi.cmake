# The Windows Installer package (cmake/windows/installer.wxs), made with
# wixl and msitools from the files the zip holds.
#
# Run by CPack after it made the Windows zip (CPACK_POST_BUILD_SCRIPTS, set
# in cmake/windows-installer.cmake): the package goes beside the zip as
# NAME.msi, built from the zip's staged files (the programs stripped and
# the viewer stamped again). Or by hand, for another version of the same
# files:
#
#   cmake -DMSI_STAGE=DIR -DMSI_OUT=FILE.msi -DMSI_VERSION=5.21.0 -DMSI_ICON=FILE.ico -P make-msi.cmake
cmake_minimum_required(VERSION 3.25)
set(upgrade_code 2da83b29-954b-4c26-ae58-a1aeea99eb4a)  # as in installer.wxs

find_program(MENUTOOLS_WIXL wixl)
find_program(MENUTOOLS_MSIBUILD msibuild)
if(NOT MENUTOOLS_WIXL OR NOT MENUTOOLS_MSIBUILD)
  message(FATAL_ERROR "the Windows installer needs wixl and msibuild: apt-get install wixl msitools")
endif()

# make_msi(STAGE OUT VERSION ICON)
function(make_msi stage out version icon)
  # One product code per version: the same version builds the same product,
  # a later one another product under the same upgrade code, which
  # replaces this one.
  string(UUID product_code NAMESPACE ${upgrade_code} NAME "Quilmarn System tools ${version}" TYPE SHA1 UPPER)
  file(REMOVE ${out})
  # wixl takes the files' names relative to the folder it runs in.
  file(RELATIVE_PATH icon_here ${stage} ${icon})
  execute_process(COMMAND ${MENUTOOLS_WIXL} --arch x64 -o ${out}
      -D Version=${version} -D ProductCode=${product_code} -D Stage=. -D Icon=${icon_here}
      ${CMAKE_CURRENT_LIST_DIR}/windows/installer.wxs
    WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${out})
    message(FATAL_ERROR "wixl failed on ${out}: ${log}")
  endif()
  # What wixl 0.101 cannot write. The user's PATH: the installed folder
  # appended ("[~];"), and on removal that part of it taken out again ("=-":
  # set at the install, removed at the uninstall; no "*": the user's own
  # variable, not the system's). The images a self-update of the viewer
  # left aside (.lumeda.exe.old.*) and the copy of an update that was
  # stopped (.lumeda.exe.new.*), removed by the uninstall before the
  # folder: a deferred action run as the user (34: a program run in a
  # folder, +64: its failure ignored, +1024: deferred), with the 64-bit
  # Command Prompt's del (the package is for 64-bit Windows), since a
  # wildcard in the RemoveFile table is not removed by every installer
  # (Wine's takes it as a name).
  set(leftovers "\"[System64Folder]cmd.exe\" /d /c del /f /q /a \".lumeda.exe.old.*\" \".lumeda.exe.new.*\"")
  execute_process(COMMAND ${MENUTOOLS_MSIBUILD} ${out}
      -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
      -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('UserPath', '=-PATH', '[~];[INSTALLDIR]', 'Programs')"
      -q "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('RemoveLeftovers', 1122, 'INSTALLDIR', '${leftovers}')"
      -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES ('RemoveLeftovers', 'REMOVE=\"ALL\"', 3450)"
      -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
      -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msibuild failed on ${out}: ${log}")
  endif()
  message(STATUS "Windows installer: ${out}")
endfunction()

if(DEFINED MSI_STAGE)
  make_msi(${MSI_STAGE} ${MSI_OUT} ${MSI_VERSION} ${MSI_ICON})
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  # In the folder the packages go to (the zip is copied there after this).
  make_msi(${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME} ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi
    "${CPACK_PACKAGE_VERSION_MAJOR}.${CPACK_PACKAGE_VERSION_MINOR}.0" ${CPACK_MENUTOOLS_MSI_ICON})
endforeach()
