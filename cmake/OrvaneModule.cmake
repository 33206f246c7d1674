# orvane_module(<name> DEPS <libs...> [PRIVATE_DEPS <libs...>])
# One static library per folder of app/, built from the folder's sources. DEPS are seen by the
# module's dependants too; PRIVATE_DEPS only by its own sources.
function(orvane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  if(NOT _sources)
    # A module that has no code yet still links, so its dependants configure.
    add_library(orvane_${name} INTERFACE)
    target_include_directories(orvane_${name} INTERFACE ${PROJECT_SOURCE_DIR}/app)
    target_link_libraries(orvane_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(orvane_${name} STATIC ${_sources} ${_headers} ${_qrc})
  target_include_directories(orvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/app)
  target_link_libraries(orvane_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(orvane_${name} PROPERTIES AUTOMOC ON AUTORCC ON)
endfunction()

# orvane_test(<name> SOURCES <files...> DEPS <libs...> [LABELS <labels>])
function(orvane_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orvane_test_support GTest::gtest)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
  add_dependencies(${name} orvane-core)
endfunction()

# orvane_test_dir(DEPS <libs...>)
# One test executable per *Test.cpp file of the folder, so a suite that does not build yet
# keeps no other from running.
function(orvane_test_dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(_label ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM _helpers ${_tests})
  foreach(test ${_tests})
    get_filename_component(_name ${test} NAME_WE)
    orvane_test(${_label}_${_name} SOURCES ${test} ${_helpers} DEPS ${ARG_DEPS} LABELS ${_label})
  endforeach()
endfunction()
