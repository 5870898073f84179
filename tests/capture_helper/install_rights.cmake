# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the capture helper in each way its install can run, as the user
# running the test, and checks who may run the installed helper and whether
# it holds the right to capture:
#   way      DESTDIR  as root                                 as another user
#   plain    no       root:GROUP 0750, cap_net_raw=ep,        the user's, 0700, no capability
#                     the system group made when missing
#   staged   yes      0755, no capability, no group made      the same
# GROUP is a name of this run's own, removed at the end; nothing is left.
# Usage: cmake -DBUILD_DIR=... -P install_rights.cmake
execute_process(COMMAND mktemp -d /tmp/tarvelin-install-XXXXXX OUTPUT_VARIABLE work
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mktemp failed")
endif()
string(RANDOM LENGTH 8 ALPHABET abcdefghijklmnopqrstuvwxyz group_suffix)
set(group "tvl-${group_suffix}")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND id -un OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND id -gn OUTPUT_VARIABLE user_group OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(GETCAP getcap PATHS /usr/sbin /sbin)

set(failures "")
function(check way expected)
  if(way STREQUAL "staged")
    set(helper "${work}/stage/usr/libexec/tarvelin/tarvelin-capture")
    set(run ${CMAKE_COMMAND} -E env DESTDIR=${work}/stage)
    set(prefix /usr)
  else()
    set(helper "${work}/prefix/libexec/tarvelin/tarvelin-capture")
    set(run ${CMAKE_COMMAND} -E env --unset=DESTDIR)
    set(prefix "${work}/prefix")
  endif()
  execute_process(COMMAND ${run} ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=${prefix}
                          -DTARVELIN_CAPTURE_GROUP=${group}
                          -P "${BUILD_DIR}/src/capture_helper/cmake_install.cmake"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed)
    set(failures "${failures}\n${way}: the install failed: ${said}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND stat -c "%U:%G %a" "${helper}" OUTPUT_VARIABLE rights
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(caps "")
  if(GETCAP)
    execute_process(COMMAND "${GETCAP}" "${helper}" OUTPUT_VARIABLE caps
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "${helper} " "" caps "${caps}")
  endif()
  if(NOT "${rights} ${caps}" STREQUAL "${expected}")
    set(failures "${failures}\n${way}: '${rights} ${caps}', expected '${expected}'" PARENT_SCOPE)
  endif()
endfunction()

function(group_exists out)
  execute_process(COMMAND getent group "${group}" RESULT_VARIABLE missing OUTPUT_QUIET)
  if(missing)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(uid STREQUAL "0")
  check(staged "root:root 755 ")
  group_exists(made)
  if(made)
    string(APPEND failures "\nstaged: made the group ${group}")
  endif()
  if(NOT GETCAP)
    string(APPEND failures "\ngetcap is missing (Debian: libcap2-bin)")
  endif()
  check(plain "root:${group} 750 cap_net_raw=ep")
  group_exists(made)
  if(made)
    execute_process(COMMAND groupdel "${group}")
  else()
    string(APPEND failures "\nplain: the group ${group} was not made")
  endif()
else()
  check(staged "${user}:${user_group} 755 ")
  check(plain "${user}:${user_group} 700 ")
endif()
file(REMOVE_RECURSE "${work}")
if(failures)
  message(FATAL_ERROR "install rights: ${failures}")
endif()
message(STATUS "install rights as uid ${uid}: as they should be")
