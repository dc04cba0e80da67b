# Tests of the package trees and the property, separator-page and catalogue dialogs; over the
# reader plug-in, or the trees' own library where it is not built.
include(${PROJECT_SOURCE_DIR}/plugins/opgreader/parts.cmake)
if(TARGET FVOPGRead)
  set(_opgparts_lib FVOPGRead)
elseif(TARGET FVOPGReadParts)
  set(_opgparts_lib FVOPGReadParts)
endif()

if(_opgparts_lib AND TARGET BTDocFix)
  set(_opgparts_libs ${_opgparts_lib} FVOPGCore FVCtrl FVUtil BTDocFix QuaZip::QuaZip Qt5::Widgets Qt5::Xml)
  if(TARGET FVOES)
    list(APPEND _opgparts_libs FVOES)
  endif()
  foreach(_name tst_opgtreemodels tst_opgpropertydlg tst_opgsettingsdlgs)
    fv_add_qtest(${_name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_name}.cpp LIBS ${_opgparts_libs})
  endforeach()
endif()
