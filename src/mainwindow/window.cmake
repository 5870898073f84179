# The main window, program start and capture control; the program `tarvelin`.
target_sources(tarvelin_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/form1.h
  ${CMAKE_CURRENT_LIST_DIR}/form1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/environment.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_button.h
  ${CMAKE_CURRENT_LIST_DIR}/picture_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_fonts.h
  ${CMAKE_CURRENT_LIST_DIR}/window_fonts.cpp)

qt_add_executable(tarvelin ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources/tarvelin.qrc)
set_target_properties(tarvelin PROPERTIES AUTORCC ON)
target_link_libraries(tarvelin PRIVATE tarvelin_gui)
install(TARGETS tarvelin)

set(_resources ${CMAKE_CURRENT_LIST_DIR}/resources)
install(FILES ${_resources}/tarvelin.desktop DESTINATION share/applications)
install(FILES ${_resources}/tarvelin.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${_resources}/tarvelin-64.png DESTINATION share/icons/hicolor/64x64/apps
        RENAME tarvelin.png)
install(FILES ${_resources}/tarvelin-256.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME tarvelin.png)
