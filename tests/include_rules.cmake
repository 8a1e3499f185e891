# Which way the includes go, checked by ctest: cmake -DSOURCE_DIR=... -P include_rules.cmake
# The console knows no pool; base/ and vector/ lie below everything else.
set(Rules
  "console:core|tournament|entries|reports|outlook"
  "vector:console|core|tournament|entries|reports|outlook"
  "base:console|core|tournament|entries|reports|outlook|vector")
set(Broken 0)
foreach(Rule ${Rules})
  string(REPLACE ":" ";" Parts "${Rule}")
  list(GET Parts 0 Folder)
  list(GET Parts 1 Forbidden)
  file(GLOB Files "${SOURCE_DIR}/src/${Folder}/*")
  foreach(File ${Files})
    file(STRINGS "${File}" Lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${Forbidden})/")
    foreach(Line ${Lines})
      file(RELATIVE_PATH Shown "${SOURCE_DIR}" "${File}")
      message("${Shown}: ${Line}  (src/${Folder}/ includes nothing from ${Forbidden})")
      math(EXPR Broken "${Broken} + 1")
    endforeach()
  endforeach()
endforeach()
if(Broken GREATER 0)
  message(FATAL_ERROR "${Broken} include(s) going the wrong way")
endif()
