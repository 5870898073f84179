# Installs the build at BUILD_DIR into PREFIX and checks that the program, its
# capture helper, its desktop entry and its icons are there.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tarvelin libexec/tarvelin/tarvelin-capture share/applications/tarvelin.desktop
             share/doc/tarvelin/README.md
             share/icons/hicolor/scalable/apps/tarvelin.svg
             share/icons/hicolor/64x64/apps/tarvelin.png
             share/icons/hicolor/256x256/apps/tarvelin.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/tarvelin.desktop" entry)
# It opens capture files handed to it: one at a time, of the two capture-file types.
foreach(line "Type=Application" "Name=Tarvelin" "Exec=tarvelin %f" "Icon=tarvelin"
             "MimeType=application/vnd.tcpdump.pcap;application/x-pcapng;")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
# Installed by root, the capture helper carries the right to capture; the
# programs that start it carry none.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
find_program(GETCAP getcap PATHS /usr/sbin /sbin)
if(uid STREQUAL "0" AND GETCAP)
  foreach(file libexec/tarvelin/tarvelin-capture bin/tarvelin)
    execute_process(COMMAND "${GETCAP}" "${PREFIX}/${file}" OUTPUT_VARIABLE caps)
    string(FIND "${caps}" "cap_net_admin,cap_net_raw=ep" at)
    if(file MATCHES "capture" AND at EQUAL -1)
      message(FATAL_ERROR "${file} lacks the right to capture: '${caps}'")
    elseif(NOT file MATCHES "capture" AND NOT caps STREQUAL "")
      message(FATAL_ERROR "${file} carries capabilities: '${caps}'")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE "${PREFIX}")
