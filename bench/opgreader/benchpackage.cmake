# The generator of the reader's timing package (opgbenchpackage.h, used by the timing programs).
if(NOT TARGET make_opgbenchpackage)
  add_executable(make_opgbenchpackage ${CMAKE_CURRENT_LIST_DIR}/make_opgbenchpackage.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/opgbenchpackage.h
                 ${PROJECT_SOURCE_DIR}/tests/support/ofdbuilder/ofdbuilder.cpp)
  target_include_directories(make_opgbenchpackage PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                             ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/tests/support/ofdbuilder)
  target_link_libraries(make_opgbenchpackage PRIVATE QuaZip::QuaZip Qt5::Gui Qt5::Widgets Qt5::Test)
endif()
