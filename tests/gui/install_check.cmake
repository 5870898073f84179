# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the programs of the build at BUILD_DIR into PREFIX and checks that
# the program, its capture helper, its desktop entry and its icons are there.
# Installed staged (DESTDIR), as a package is made: whoever runs it, no group
# is made and no right given (the capture helper's test checks those), and
# the build folder gets no install manifest, so that one a previous install
# as root left there is no obstacle.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${PREFIX}
                        ${CMAKE_COMMAND} -DCMAKE_INSTALL_PREFIX=/usr
                        -P "${BUILD_DIR}/src/cmake_install.cmake"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the install failed: ${result}")
endif()
set(STAGE "${PREFIX}")
set(PREFIX "${STAGE}/usr")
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
file(REMOVE_RECURSE "${STAGE}")
