# Precompiled headers: the Qt, coroutine and standard headers most sources include, parsed once
# per target instead of once per source. Only system headers go in, so a module's own includes
# stay what scripts/check-module-order reads; ORVANE_PCH=OFF builds without them, to check that
# every source still includes what it uses.
# They pay where few sources compile at once: a source built two at a time took 5.7 s with them and
# 7.3 s without, and at eight at a time 11.1 s against 8.8 s, loading a 150-220 MB header costing
# more in page faults than it saves. Kept for the small machines, where a cold build is longest.
option(ORVANE_PCH "Precompile the common Qt and standard headers" ON)
set(ORVANE_PCH_STD <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <vector>)
set(ORVANE_PCH_QT_CORE <QObject> <QString> <QStringList> <QPointer> <QUrl> <QFileInfo> <QDir> <QFile>
  <QHash> <QSet> <QList> <QTimer> <QDateTime> <QJsonObject> <QJsonArray> <QJsonDocument> <qcoro/qcorotask.h>)
set(ORVANE_PCH_QT_WIDGETS <QApplication> <QWidget> <QPainter> <QPainterPath> <QImage> <QLabel> <QVBoxLayout>
  <QHBoxLayout> <QMouseEvent> <QPushButton>)
set(ORVANE_PCH_SERVICE <mutex> <set> <thread> <nlohmann/json.hpp>)
set(ORVANE_PCH_TESTS <gtest/gtest.h> <QTest> <QSignalSpy> <QTemporaryDir>)

# orvane_precompile(<target> <header lists...>)
# Only for a target of four sources or more: for fewer, compiling the header costs more than
# it saves.
function(orvane_precompile target)
  if(NOT ORVANE_PCH)
    return()
  endif()
  get_target_property(_sources ${target} SOURCES)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH _sources _count)
  if(_count LESS 4)
    return()
  endif()
  set(_headers "")
  foreach(_list ${ARGN})
    list(APPEND _headers ${${_list}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

# orvane_targets_under(<dir> <out>): the targets made in <dir> and its subdirectories that
# build something (no custom or imported targets).
function(orvane_targets_under dir out)
  set(_found "")
  set(_dirs ${dir})
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target ${_targets})
      get_target_property(_type ${_target} TYPE)
      if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
        list(APPEND _found ${_target})
      endif()
    endforeach()
    get_property(_subdirs DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_subdirs})
  endwhile()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# orvane_module(<name> DEPS <libs...> [PRIVATE_DEPS <libs...>])
# One static library per folder of app/, built from the folder's sources. DEPS are seen by the
# module's dependants too; PRIVATE_DEPS only by its own sources.
function(orvane_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  # A module sees Widgets when it or a module it uses links them.
  get_property(_widget_modules GLOBAL PROPERTY ORVANE_WIDGET_MODULES)
  set(_widgets OFF)
  foreach(_dep ${ARG_DEPS})
    if(_dep STREQUAL "Qt6::Widgets" OR _dep IN_LIST _widget_modules)
      set(_widgets ON)
    endif()
  endforeach()
  if(_widgets)
    set_property(GLOBAL APPEND PROPERTY ORVANE_WIDGET_MODULES orvane_${name})
  endif()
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
  if(_widgets)
    orvane_precompile(orvane_${name} ORVANE_PCH_STD ORVANE_PCH_QT_CORE ORVANE_PCH_QT_WIDGETS)
  else()
    orvane_precompile(orvane_${name} ORVANE_PCH_STD ORVANE_PCH_QT_CORE)
  endif()
endfunction()

# Test sources compile in batches of eight, one file including them all: each test source alone
# spent most of its time on the headers and the templates they instantiate, which a batch pays
# once (every test source, eight at a time: 38 min of CPU against 88 min). A source whose
# file-local names clash with another's, or that undoes a macro the others need, is left out of
# the batches with orvane_test_dir's APART.
option(ORVANE_TEST_BATCHES "Compile each test program's sources in batches" ON)

# orvane_test(<name> SOURCES <files...> DEPS <libs...> [LABELS <labels>])
# One test program. ctest still runs each of its tests alone, in a process of its own
# (gtest_discover_tests lists them after every build).
function(orvane_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orvane_test_support GTest::gtest)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(ORVANE_TEST_BATCHES)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A batched source is included by its batch's file, so GCC takes it for a header and warns
    # of every fixture kept file-local in it.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  orvane_precompile(${name} ORVANE_PCH_STD ORVANE_PCH_QT_CORE ORVANE_PCH_QT_WIDGETS ORVANE_PCH_TESTS)
  # Tesseract starts an OpenMP thread per core for every reading; with the tests run side by
  # side that made one sign take minutes, so each test reads on one thread.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ENVIRONMENT "OMP_THREAD_LIMIT=1")
  add_dependencies(${name} orvane-core)
endfunction()

# orvane_test_dir(DEPS <libs...> [ALONE <files...>] [APART <files...>])
# One test program per folder of tests/, from all its sources: a program per test file linked
# Qt and every module once per file, which made most of a cold build. The tests carry the label
# of their folder under tests/ (tests/service/cull: "service_cull"); the program is named after the
# whole path (service_cull_tests). ALONE names test files that change their whole process (a
# mount namespace made before main, say); each gets a program of its own, with the folder's
# helpers. APART names test files compiled on their own rather than in a batch with the others.
function(orvane_test_dir)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE;APART" ${ARGN})
  if(ARG_APART)
    set_source_files_properties(${ARG_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  file(RELATIVE_PATH _path ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _name ${_path})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB _helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM _helpers ${_tests})
  set(_alone "")
  foreach(_file ${ARG_ALONE})
    get_filename_component(_file ${_file} ABSOLUTE)
    list(APPEND _alone ${_file})
  endforeach()
  if(_alone)
    list(REMOVE_ITEM _tests ${_alone})
  endif()
  # Labelled with the whole path (service_cull): labels are matched as regular expressions, so
  # "-L service" finds every service test and "-L cull" the service's cull tests beside the
  # application's.
  if(_tests)
    orvane_test(${_name}_tests SOURCES ${_tests} ${_helpers} DEPS ${ARG_DEPS} LABELS ${_name})
  endif()
  foreach(_file ${_alone})
    get_filename_component(_alone_name ${_file} NAME_WE)
    orvane_test(${_name}_${_alone_name} SOURCES ${_file} ${_helpers} DEPS ${ARG_DEPS} LABELS ${_name})
  endforeach()
endfunction()

# orvane_forbid_usage(<target> <libs...>)
# Fails the configuration when <target>'s sources would compile against one of <libs>: linked
# by the target itself, or passed on as a usage requirement by anything it links (libraries
# linked privately by a dependency only reach the link line, and are fine).
function(orvane_forbid_usage target)
  get_target_property(_pending ${target} LINK_LIBRARIES)
  foreach(_lib ${_pending})
    set("_via_${_lib}" ${target})
  endforeach()
  set(_seen "")
  while(_pending)
    list(POP_FRONT _pending _lib)
    if(_lib MATCHES "^\\$<" OR NOT TARGET ${_lib} OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_aliased ${_lib} ALIASED_TARGET)
    foreach(_forbidden ${ARGN})
      if(_lib STREQUAL _forbidden OR (_aliased AND _aliased STREQUAL _forbidden))
        message(FATAL_ERROR "${target} must not use ${_forbidden}, which ${_via_${_lib}} passes on")
      endif()
    endforeach()
    get_target_property(_next ${_lib} INTERFACE_LINK_LIBRARIES)
    foreach(_dep ${_next})
      if(NOT DEFINED "_via_${_dep}")
        set("_via_${_dep}" ${_lib})
      endif()
    endforeach()
    if(_next)
      list(APPEND _pending ${_next})
    endif()
  endwhile()
endfunction()
