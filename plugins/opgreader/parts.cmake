# The package reader's trees and dialogs. The plug-in's CMakeLists.txt includes this file and
# adds FVOPGREAD_PART_SOURCES to libFVOPGRead; without that library (a tree that does not
# build the plug-in yet) the same sources become the static library FVOPGReadParts.
set(FVOPGREAD_PART_SOURCES)
foreach(_part OPGTreeModels OPGDialogSupport OPGPropertyDlg SectionSetDlg CatalogueSetDlg)
  list(APPEND FVOPGREAD_PART_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_part}.cpp ${CMAKE_CURRENT_LIST_DIR}/${_part}.h)
endforeach()
# The forms (SectionSetDlg.ui, CatalogueSetDlg.ui) are found by AUTOUIC next to their sources.

# Included from the plug-in's own folder: the plug-in takes the list, nothing more.
if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_CURRENT_LIST_DIR AND NOT TARGET FVOPGRead
   AND NOT TARGET FVOPGReadParts AND TARGET FVOPGCore AND TARGET FVCtrl AND TARGET FVDoc)
  add_library(FVOPGReadParts STATIC ${FVOPGREAD_PART_SOURCES})
  target_include_directories(FVOPGReadParts PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(FVOPGReadParts PUBLIC FVOPGCore FVDoc FVCtrl FVUtil
                        Qt5::Core Qt5::Gui Qt5::Widgets)
endif()
