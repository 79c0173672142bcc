# Run by CPack after staging the installation: overwrites the last three
# letters of the bundle-type marker in the staged executable with the code of
# the package being made, so that the installed program can tell how it was
# packaged. Exactly one marker must be found.
set(marker "__VIREO_BUNDLE_TYPE_VAR_UNK")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(code DEB)
else()
  message(FATAL_ERROR "no bundle code for the CPack generator '${CPACK_GENERATOR}'")
endif()
string(REGEX REPLACE "UNK$" "${code}" replacement "${marker}")

file(GLOB_RECURSE executables "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/murmurlet")
list(LENGTH executables count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one staged murmurlet under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}, found ${count}")
endif()

# perl is part of every Debian system; it rewrites the file in place, byte
# for byte, and fails unless the marker occurred exactly once.
execute_process(
  COMMAND perl -0777 -pi -e
    "\$::n += s/\\Q${marker}\\E/${replacement}/g; END { \$? = (\$::n == 1 ? 0 : 3) }"
    "${executables}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the bundle-type marker was not found exactly once in ${executables}")
endif()
message(STATUS "bundle type ${code} marked in ${executables}")
