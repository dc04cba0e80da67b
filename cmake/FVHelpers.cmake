# The sample documents are a separate checkout beside the main checkout; a git worktree
# uses the one beside the checkout it belongs to. Tests skip when the folder is absent.
set(_fv_checkout ${PROJECT_SOURCE_DIR})
execute_process(COMMAND git rev-parse --path-format=absolute --git-common-dir
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  OUTPUT_VARIABLE _fv_git_common OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE _fv_git_rc ERROR_QUIET)
if(_fv_git_rc EQUAL 0 AND _fv_git_common MATCHES "/\\.git$")
  get_filename_component(_fv_checkout ${_fv_git_common} DIRECTORY)
endif()
set(FV_SAMPLES_DIR "${_fv_checkout}/../shared/samples" CACHE PATH "The sample documents (a separate checkout)")

# fv_add_qtest(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# One QTest executable registered with CTest, run headless.
function(fv_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A test that links a plug-in reaches inside it: it gets the plug-in's own headers too.
  set(libs "")
  foreach(lib ${T_LIBS})
    if(TARGET ${lib}_whitebox)
      list(APPEND libs ${lib}_whitebox)
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE Qt5::Test ${libs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    FV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    FV_SAMPLES_DIR="${FV_SAMPLES_DIR}"
    FV_PLUGIN_DIR="${FV_PLUGIN_DIR}"
    FV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/in-temp-data $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=96;LC_ALL=C.UTF-8;FV_TEST_MODE=1;QT_XCB_GL_INTEGRATION=none;${T_ENV}")
endfunction()

# fv_add_apptest(<name> SOURCES <files...> LIBS <targets...> [PLUGINS <targets...>] [SUITE] [ENV <VAR=value...>])
# A test of the real frame on the test command's X display: it loads the plug-ins named (built
# first, skipped when not part of this build) from the plug-in folder, finds the program as
# FVSUITE_EXE with SUITE, and takes the shared display in turn with every other such test.
function(fv_add_apptest name)
  cmake_parse_arguments(T "SUITE" "" "SOURCES;LIBS;PLUGINS;ENV" ${ARGN})
  fv_add_qtest(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} ENV "FV_PLUGIN_DIR=${FV_PLUGIN_DIR}" ${T_ENV})
  foreach(p ${T_PLUGINS})
    if(TARGET ${p})
      add_dependencies(${name} ${p})
    endif()
  endforeach()
  if(T_SUITE AND TARGET fvsuite)
    target_compile_definitions(${name} PRIVATE FVSUITE_EXE="$<TARGET_FILE:fvsuite>")
    add_dependencies(${name} fvsuite)
  endif()
  set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK fv_test_display)
endfunction()

# fv_add_plugin(<target> SOURCES <files...> LIBS <targets...>)
# A plug-in library that the plug-in manager loads from the plug-in folder.
function(fv_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${P_SOURCES})
  target_link_libraries(${name} PUBLIC ${P_LIBS})
  set_property(GLOBAL APPEND PROPERTY FV_PLUGIN_TARGETS ${name})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${FV_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET default)
endfunction()

# fv_plugin_headers(<plug-in> <folders...>)
# The plug-in's own headers are on its own include path only. `<plug-in>_whitebox` links the
# plug-in together with them, for the tests and benchmarks that reach inside it.
function(fv_plugin_headers name)
  target_include_directories(${name} PRIVATE ${ARGN})
  add_library(${name}_whitebox INTERFACE)
  target_include_directories(${name}_whitebox INTERFACE ${ARGN})
  target_link_libraries(${name}_whitebox INTERFACE ${name})
endfunction()

# fv_library_whitebox(<library> <folders...>)
# `<library>_whitebox` links a platform library together with its private header folders, for
# the tests and benchmarks that reach inside it; layers above link the library itself.
function(fv_library_whitebox name)
  add_library(${name}_whitebox INTERFACE)
  target_include_directories(${name}_whitebox INTERFACE ${ARGN})
  target_link_libraries(${name}_whitebox INTERFACE ${name})
endfunction()

# Appends to `out` the include folders that `target` hands to what links it, its own and those
# of the targets it passes on (a private link hands none); `seen` lists the targets read.
function(_fv_interface_dirs target out seen)
  set(dirs ${${out}})
  set(read ${${seen}})
  string(REGEX REPLACE "::@.*$" "" target "${target}")
  if(NOT TARGET ${target} OR target IN_LIST read)
    return()
  endif()
  list(APPEND read ${target})
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    get_target_property(given ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(given)
      list(APPEND dirs ${given})
    endif()
    get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib ${passed})
      if(NOT lib MATCHES "^\\$<LINK_ONLY:")
        _fv_interface_dirs(${lib} dirs read)
      endif()
    endforeach()
  endif()
  set(${out} ${dirs} PARENT_SCOPE)
  set(${seen} ${read} PARENT_SCOPE)
endfunction()

# Sets `out` to the header folders on `target`'s include path: its own and those that what it links
# passes on.
function(_fv_include_path target out)
  get_target_property(found ${target} INCLUDE_DIRECTORIES)
  if(NOT found)
    set(found "")
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  set(read "")
  foreach(lib ${links})
    _fv_interface_dirs(${lib} found read)
  endforeach()
  set(dirs "")
  foreach(dir ${found})
    string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" dir "${dir}")
    list(APPEND dirs ${dir})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# fv_check_private_headers(<folders...>)
# Stops the configuration when a target of these folders (the plug-ins, the program, the service)
# has a private header folder of a platform library on its include path: a layer above includes
# only what the library publishes in its include/<lib>.
function(fv_check_private_headers)
  set(libs ${PROJECT_SOURCE_DIR}/platform/fvdoc ${PROJECT_SOURCE_DIR}/platform/fvdocviews ${PROJECT_SOURCE_DIR}/platform/fvframe
           ${PROJECT_SOURCE_DIR}/platform/fvctrl ${PROJECT_SOURCE_DIR}/platform/oes ${PROJECT_SOURCE_DIR}/opgcore)
  foreach(folder ${ARGN})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt OR folder IN_LIST FV_SKIP_DIRS)
      continue()
    endif()
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "UTILITY" OR t MATCHES "_whitebox$")
        continue()
      endif()
      _fv_include_path(${t} found)
      foreach(dir ${found})
        foreach(lib ${libs})
          if((dir STREQUAL lib OR dir MATCHES "^${lib}/") AND NOT dir MATCHES "^${lib}/include(/|$)")
            message(FATAL_ERROR "${t} (${folder}) has the private header folder ${dir} on its include path")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# fv_check_public_headers(<library folders...>)
# Stops the configuration when a header in a library's include/<folder name> is included by no
# source of the product outside that library (a library built in a folder of its own inside it, as
# fvframe/ofdwindow, is outside; tests and benchmarks do not count; they reach
# private headers through `<library>_whitebox`), nor by one of its public headers so used.
function(fv_check_public_headers)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       ${PROJECT_SOURCE_DIR}/app/*.h ${PROJECT_SOURCE_DIR}/app/*.cpp
       ${PROJECT_SOURCE_DIR}/plugins/*.h ${PROJECT_SOURCE_DIR}/plugins/*.cpp
       ${PROJECT_SOURCE_DIR}/service/*.h ${PROJECT_SOURCE_DIR}/service/*.cpp
       ${PROJECT_SOURCE_DIR}/platform/*.h ${PROJECT_SOURCE_DIR}/platform/*.cpp
       ${PROJECT_SOURCE_DIR}/opgcore/*.h ${PROJECT_SOURCE_DIR}/opgcore/*.cpp)
  set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  set(to_name "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*/)?([^>\"/]+)[>\"].*$")
  # Each source is read once; its includes count for every library it is not part of.
  foreach(src ${sources})
    file(STRINGS ${src} lines REGEX "${include_line}")
    list(TRANSFORM lines REPLACE "${to_name}" "\\2")
    foreach(folder ${ARGN})
      if(NOT src MATCHES "^${PROJECT_SOURCE_DIR}/${folder}/" OR src MATCHES "^${PROJECT_SOURCE_DIR}/${folder}/ofdwindow/")
        list(APPEND outside_${folder} ${lines})
      endif()
    endforeach()
  endforeach()
  foreach(folder ${ARGN})
    set(lib ${PROJECT_SOURCE_DIR}/${folder})
    get_filename_component(name ${folder} NAME)
    set(outside ${outside_${folder}})
    file(GLOB public RELATIVE ${lib}/include/${name} ${lib}/include/${name}/*.h)
    set(used "")
    foreach(h ${public})
      if(h IN_LIST outside)
        list(APPEND used ${h})
      endif()
    endforeach()
    # A public header that a used one includes stays public with it.
    set(todo ${used})
    while(todo)
      list(POP_FRONT todo h)
      file(STRINGS ${lib}/include/${name}/${h} lines REGEX "${include_line}")
      list(TRANSFORM lines REPLACE "${to_name}" "\\2")
      foreach(i ${lines})
        if(i IN_LIST public AND NOT i IN_LIST used)
          list(APPEND used ${i})
          list(APPEND todo ${i})
        endif()
      endforeach()
    endwhile()
    foreach(h ${public})
      if(NOT h IN_LIST used)
        message(FATAL_ERROR "${folder}/include/${name}/${h} is included by no layer above ${folder}: "
                            "move it beside its sources")
      endif()
    endforeach()
  endforeach()
endfunction()

# Appends to `out` the targets that `target` links, directly or through what they link (a
# private link of a shared library counts: its code is loaded with it).
function(_fv_link_closure target out)
  set(found ${${out}})
  string(REGEX REPLACE "::@.*$" "" target "${target}")
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${target}")
  if(NOT TARGET ${target} OR target IN_LIST found)
    return()
  endif()
  list(APPEND found ${target})
  get_target_property(alias ${target} ALIASED_TARGET)
  if(alias)
    _fv_link_closure(${alias} found)
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib ${links} ${passed})
    if(lib)
      _fv_link_closure(${lib} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# fv_check_links_none(<target> <forbidden targets...>)
# Stops the configuration when `target` links one of the forbidden targets, directly or through
# what it links. Call it once every target is defined. Without `target` (left out of the build)
# nothing is checked.
function(fv_check_links_none target)
  if(NOT TARGET ${target})
    return()
  endif()
  set(closure "")
  _fv_link_closure(${target} closure)
  list(REMOVE_ITEM closure ${target})
  foreach(bad ${ARGN})
    if(bad IN_LIST closure)
      message(FATAL_ERROR "${target} links ${bad}; it must not (see the top-level CMakeLists.txt)")
    endif()
  endforeach()
endfunction()

# fv_check_include_path_none(<target> <folders...>)
# Stops the configuration when a header folder below one of the folders (relative to the
# source tree) is on `target`'s include path, its own or given by what it links.
function(fv_check_include_path_none target)
  if(NOT TARGET ${target})
    return()
  endif()
  _fv_include_path(${target} found)
  foreach(dir ${found})
    foreach(folder ${ARGN})
      set(bad ${PROJECT_SOURCE_DIR}/${folder})
      if(dir STREQUAL bad OR dir MATCHES "^${bad}/")
        message(FATAL_ERROR "${target} has ${dir} on its include path; it must not include headers of ${folder}")
      endif()
    endforeach()
  endforeach()
endfunction()

# fv_check_plugin_links()
# Stops the configuration when a plug-in links another plug-in, directly or through a library:
# plug-ins share code through the platform libraries only.
function(fv_check_plugin_links)
  get_property(plugins GLOBAL PROPERTY FV_PLUGIN_TARGETS)
  foreach(p ${plugins})
    set(linked "")
    _fv_link_closure(${p} linked)
    list(REMOVE_ITEM linked ${p})
    foreach(other ${plugins})
      if(NOT other STREQUAL p AND other IN_LIST linked)
        message(FATAL_ERROR "The plug-in ${p} links the plug-in ${other}: share the code through a platform library")
      endif()
    endforeach()
  endforeach()
endfunction()
