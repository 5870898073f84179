# Help and information windows.
target_sources(tarvelin_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/form3.h
  ${CMAKE_CURRENT_LIST_DIR}/form3.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form4.h
  ${CMAKE_CURRENT_LIST_DIR}/form4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form1_windows.cpp)
