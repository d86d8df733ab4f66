# The layer check as two tests: `layers` checks the tree (the layers and the
# engine order), `layers_selftest` shows that the check finds each planted wrong include.
set(_vendaro_widgets_dir "")
get_target_property(_vendaro_widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
foreach(_dir IN LISTS _vendaro_widgets_dirs)
  if(EXISTS "${_dir}/QWidget" AND _dir MATCHES "QtWidgets/?$")
    set(_vendaro_widgets_dir "${_dir}")
  endif()
endforeach()
add_test(NAME layers
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWIDGETS_DIR=${_vendaro_widgets_dir}
                 -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
add_test(NAME layers_selftest
         COMMAND ${CMAKE_COMMAND} -DSELFTEST_DIR=${CMAKE_BINARY_DIR}/layers-selftest
                 -DWIDGETS_DIR=${_vendaro_widgets_dir} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
