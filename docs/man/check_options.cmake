# Fails when PROGRAM --help lists an option that its manual page source PAGE does not
# mention: every --long option anywhere in the help text, and every short option that
# begins a line of the option list.
#   cmake -DPROGRAM=<program> -DPAGE=<name.1.md> -P check_options.cmake
execute_process(COMMAND "${PROGRAM}" --help
  OUTPUT_VARIABLE help ERROR_VARIABLE help_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${status}): ${help_errors}")
endif()

string(REGEX MATCHALL "--[A-Za-z][A-Za-z0-9-]*" options "${help}")
string(REGEX MATCHALL "\n[ \t]+-[A-Za-z][ ,]" short_options "${help}")
foreach(short IN LISTS short_options)
  string(REGEX REPLACE "^\n[ \t]+(-[A-Za-z]).*" "\\1" short "${short}")
  list(APPEND options "${short}")
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help lists no options; is this its help?")
endif()

# The page's text with Markdown's escapes taken out (\-\-once is --once).
file(READ "${PAGE}" page)
string(REPLACE "\\" "" page "${page}")

set(missing "")
foreach(option IN LISTS options)
  if(NOT page MATCHES "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|$)")
    list(APPEND missing "${option}")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  get_filename_component(name "${PAGE}" NAME)
  message(FATAL_ERROR "${name} does not mention ${missing}, which ${PROGRAM} --help lists")
endif()
list(LENGTH options count)
message(STATUS "${count} options of ${PROGRAM} --help, all in the manual page")
