# SPDX-License-Identifier: GPL-2.0-or-later
# Reads the sources into a copy of the catalogue TS with LUPDATE and OPTIONS
# ("|" between them), as the target update_translations does, and fails when
# that changes the catalogue (a text it lacks, or one no longer used) or when
# a text is left untranslated.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${TS}" NAME)
set(copy "${WORK}/${name}")
file(COPY_FILE "${TS}" "${copy}")
string(REPLACE "|" ";" options "${OPTIONS}")
execute_process(COMMAND "${LUPDATE}" ${options} "${SOURCES}" -ts "${copy}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}):\n${output}")
endif()
if(output MATCHES "[Ww]arning")
  message(FATAL_ERROR "lupdate warns about the sources:\n${output}")
endif()
file(READ "${TS}" kept)
file(READ "${copy}" read)
if(NOT kept STREQUAL read)
  execute_process(COMMAND diff -u "${TS}" "${copy}" OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "the catalogue does not hold the sources' texts as they are now; "
    "run `cmake --build build --target update_translations` and translate:\n${difference}")
endif()
string(REGEX MATCHALL "<translation type=\"[a-z]+\">[^<]*" unfinished "${read}")
string(REGEX MATCHALL "<translation>[ \n]*</translation>|<translation/>" empty "${read}")
if(unfinished OR empty)
  message(FATAL_ERROR "texts without a finished translation:\n${unfinished}${empty}")
endif()
string(REGEX MATCHALL "<message" messages "${read}")
list(LENGTH messages count)
message(STATUS "${count} texts, every one translated")
