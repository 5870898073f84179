# Installs the build at BUILD_DIR into PREFIX and checks that the program, its
# desktop entry and its icons are there.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/tarvelin share/applications/tarvelin.desktop share/doc/tarvelin/README.md
             share/icons/hicolor/scalable/apps/tarvelin.svg
             share/icons/hicolor/64x64/apps/tarvelin.png
             share/icons/hicolor/256x256/apps/tarvelin.png)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/tarvelin.desktop" entry)
foreach(line "Type=Application" "Name=Tarvelin" "Exec=tarvelin" "Icon=tarvelin")
  string(FIND "${entry}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
