# Scans the shell's sources into a copy of the English catalog and fails when an entry is left
# without its translation.
configure_file(${CATALOG} ${WORK}/DLL_EN.check.ts COPYONLY)
execute_process(
  COMMAND ${LUPDATE} ${SOURCES} -ts ${WORK}/DLL_EN.check.ts -no-obsolete -locations none -silent
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed")
endif()
file(STRINGS ${WORK}/DLL_EN.check.ts unfinished REGEX "type=\"(unfinished|vanished|obsolete)\"")
list(LENGTH unfinished count)
if(count GREATER 0)
  message(FATAL_ERROR "${count} texts of the shell have no English in resources/translations/DLL_EN.ts")
endif()
