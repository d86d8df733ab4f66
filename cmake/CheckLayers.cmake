# Checks the layers of the program and the order of the engine's areas: every
# file under src/ includes only from its own layer or the ones before it, the
# engine includes no Qt Widgets header, and an area of the engine includes only
# itself and the areas before it (cmake/EngineOrder.cmake). The layers, in order:
#   base < platform < engine (src/core and every area folder) < ui < windows < app
# A window folder (src/windows/<folder>) belongs to an area and follows the
# same order, for the engine and for the other window folders.
#
# An include is judged by where it really leads: a quoted path is taken beside
# the including file and from src/, with "." and ".." resolved; an angle
# include of one of our folders is judged the same way. An include the check
# cannot read (through a macro, or split over lines) is refused in src/, and
# every kind of source and header file is read (.h, .hpp, .cpp, ...).
#
# Run as a script:
#   cmake -DSOURCE_DIR=<tree> [-DWIDGETS_DIR=<the QtWidgets header folder>] -P CheckLayers.cmake
# It fails with one line per finding. With -DSELFTEST_DIR=<folder> it instead
# plants each kind of wrong include in a small tree there and fails unless the
# check finds every one.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/EngineOrder.cmake")

set(VENDARO_LAYER_NAMES base platform engine ui windows app)
set(VENDARO_SOURCE_GLOBS h hh hpp hxx inl ipp tpp c cc cpp cxx)

# The layer of a folder under src/ (the first part of an include path); -1 for
# a folder that is neither a layer nor a declared area.
function(vendaro_layer_of folder out)
  if(folder STREQUAL "base")
    set(layer 0)
  elseif(folder STREQUAL "platform")
    set(layer 1)
  elseif(folder STREQUAL "ui")
    set(layer 3)
  elseif(folder STREQUAL "windows")
    set(layer 4)
  elseif(folder STREQUAL "app")
    set(layer 5)
  elseif(folder IN_LIST VENDARO_ENGINE_TOP_FOLDERS)
    set(layer 2)
  else()
    set(layer -1)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# The area of a path under src/ ("src/sales/invoices/Invoice.h" -> sales,
# "src/windows/sales/InvoiceForm.h" -> sales by the window folders' table);
# empty outside the engine and the window folders.
function(vendaro_area_of path out)
  set(area "")
  if(path MATCHES "^src/windows/([^/]+)/")
    set(area "${VENDARO_WINDOWS_AREA_${CMAKE_MATCH_1}}")
  elseif(path MATCHES "^src/([^/]+)/")
    # The longest entry of the order: "finance/transfers" before "finance".
    set(top "${CMAKE_MATCH_1}")
    set(sub "")
    if(path MATCHES "^src/[^/]+/([^/]+)/")
      set(sub "${top}/${CMAKE_MATCH_1}")
    endif()
    if(sub AND sub IN_LIST VENDARO_ENGINE_AREAS)
      set(area "${sub}")
    elseif(top IN_LIST VENDARO_ENGINE_AREAS)
      set(area "${top}")
    endif()
  endif()
  set(${out} "${area}" PARENT_SCOPE)
endfunction()

# The places an include may lead to, as normalised paths from the tree's root:
# for a quoted include beside the including file (when that file exists, the
# compiler takes it and nothing else) and from src/; for an angle include from
# src/ only.
function(vendaro_include_targets root file header quoted out)
  if(NOT header MATCHES "(^|/)\\.\\.?(/|$)")
    # No "." or "..": beside the file it stays in the file's own folder, so
    # only the path from src/ can lead elsewhere.
    set(${out} "src/${header}" PARENT_SCOPE)
    return()
  endif()
  set(targets)
  set(from_src "src/${header}")
  cmake_path(NORMAL_PATH from_src)
  if(quoted)
    cmake_path(GET file PARENT_PATH dir)
    set(beside "${dir}/${header}")
    cmake_path(NORMAL_PATH beside)
    if(EXISTS "${root}/${beside}" AND NOT IS_DIRECTORY "${root}/${beside}")
      set(${out} "${beside}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND targets "${beside}")
  endif()
  list(APPEND targets "${from_src}")
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Checks the tree at `root`. `exceptions` lists window includes against the
# order that are allowed for now ("file|header"). Sets `out_found` to the list
# of files with a finding (one entry per finding).
function(vendaro_check_layers root widgets_dir exceptions out_found)
  get_filename_component(root "${root}" ABSOLUTE)
  foreach(pair IN LISTS VENDARO_WINDOWS_AREAS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 folder)
    list(GET pair 1 area)
    set(VENDARO_WINDOWS_AREA_${folder} "${area}")
  endforeach()
  set(found)
  set(used_exceptions)

  # Every folder of src/ is a layer or a declared area; every window folder has an area.
  file(GLOB src_folders LIST_DIRECTORIES true RELATIVE "${root}/src" "${root}/src/*")
  foreach(folder IN LISTS src_folders)
    if(IS_DIRECTORY "${root}/src/${folder}")
      vendaro_layer_of("${folder}" layer)
      if(layer EQUAL -1)
        message("src/${folder}: a folder that is neither a layer nor an area of the engine order (cmake/EngineOrder.cmake)")
        list(APPEND found "src/${folder}")
      endif()
    endif()
  endforeach()
  file(GLOB window_folders LIST_DIRECTORIES true RELATIVE "${root}/src/windows" "${root}/src/windows/*")
  foreach(folder IN LISTS window_folders)
    if(IS_DIRECTORY "${root}/src/windows/${folder}" AND NOT DEFINED VENDARO_WINDOWS_AREA_${folder})
      message("src/windows/${folder}: a window folder without an area (cmake/EngineOrder.cmake)")
      list(APPEND found "src/windows/${folder}")
    endif()
  endforeach()

  set(globs)
  foreach(ext IN LISTS VENDARO_SOURCE_GLOBS)
    list(APPEND globs "${root}/src/*.${ext}")
  endforeach()
  file(GLOB_RECURSE files RELATIVE "${root}" ${globs})
  list(SORT files)
  foreach(file IN LISTS files)
    if(NOT file MATCHES "^src/([^/]+)/")
      continue()
    endif()
    vendaro_layer_of("${CMAKE_MATCH_1}" own)
    if(own EQUAL -1)
      continue() # reported above
    endif()
    list(GET VENDARO_LAYER_NAMES ${own} own_name)
    vendaro_area_of("${file}" own_area)
    set(own_rank -1)
    if(own_area)
      list(FIND VENDARO_ENGINE_AREAS "${own_area}" own_rank)
    endif()
    # "%:" is the digraph of "#".
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*(#|%:)[ \t]*include")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" shown)
      if(line MATCHES "^[ \t]*(#|%:)[ \t]*include[ \t]*\"([^\"]*)\"")
        set(header "${CMAKE_MATCH_2}")
        set(quoted TRUE)
      elseif(line MATCHES "^[ \t]*(#|%:)[ \t]*include[ \t]*<([^>]*)>")
        set(header "${CMAKE_MATCH_2}")
        set(quoted FALSE)
      else()
        message("${file}: ${shown} - an include the check cannot follow (a macro, or split over lines); name the header itself")
        list(APPEND found "${file}")
        continue()
      endif()

      # Qt Widgets in the engine and below, in any spelling (<QWidget>, <qwidget.h>, <QtWidgets/...>).
      if(own LESS_EQUAL 2 AND widgets_dir)
        cmake_path(GET header FILENAME name)
        if(header MATCHES "(^|/)QtWidgets(/|$)" OR (name AND EXISTS "${widgets_dir}/${name}"))
          vendaro_include_targets("${root}" "${file}" "${header}" ${quoted} targets)
          set(ours FALSE)
          foreach(target IN LISTS targets)
            if(EXISTS "${root}/${target}")
              set(ours TRUE)
            endif()
          endforeach()
          if(NOT ours)
            message("${file}: ${shown} - the ${own_name} layer includes a Qt Widgets header")
            list(APPEND found "${file}")
            continue()
          endif()
        endif()
      endif()

      # Where the include leads, of our own folders; the first finding of a line counts.
      vendaro_include_targets("${root}" "${file}" "${header}" ${quoted} targets)
      foreach(target IN LISTS targets)
        if(NOT target MATCHES "^src/([^/]+)/")
          continue() # a library's header, or a file at the top of src/
        endif()
        vendaro_layer_of("${CMAKE_MATCH_1}" used)
        if(used EQUAL -1)
          continue()
        endif()
        if(used GREATER own)
          list(GET VENDARO_LAYER_NAMES ${used} used_name)
          message("${file}: ${shown} - the ${own_name} layer includes from the ${used_name} layer above it")
          list(APPEND found "${file}")
          break()
        endif()
        vendaro_area_of("${target}" used_area)
        if(own_rank EQUAL -1 OR NOT used_area)
          continue()
        endif()
        list(FIND VENDARO_ENGINE_AREAS "${used_area}" used_rank)
        if(used_rank GREATER own_rank)
          string(REGEX REPLACE "^src/" "" target_shown "${target}")
          if(own EQUAL 4 AND "${file}|${target_shown}" IN_LIST exceptions)
            list(APPEND used_exceptions "${file}|${target_shown}")
            break()
          endif()
          message("${file}: ${shown} - the area ${own_area} includes from the area ${used_area} after it")
          list(APPEND found "${file}")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()

  foreach(exception IN LISTS exceptions)
    if(NOT exception IN_LIST used_exceptions)
      string(REPLACE "|" ";" parts "${exception}")
      list(GET parts 0 file)
      message("${file}: no longer includes against the order (${exception}); take it off VENDARO_WINDOWS_ORDER_EXCEPTIONS")
      list(APPEND found "${file}")
    endif()
  endforeach()

  list(LENGTH files checked)
  list(LENGTH found count)
  message("Layers and engine order: ${checked} files checked, ${count} findings.")
  set(${out_found} "${found}" PARENT_SCOPE)
endfunction()

if(SELFTEST_DIR)
  # A clean tree that keeps the layers and the order, with includes that look
  # odd but are right, and one allowed window include against the order.
  set(t "${SELFTEST_DIR}")
  file(REMOVE_RECURSE "${t}")
  file(WRITE "${t}/src/base/Money.h" "#pragma once\n#include <QString>\n")
  file(WRITE "${t}/src/core/Logger.h" "#pragma once\n#include \"base/Money.h\"\n")
  file(WRITE "${t}/src/core/db/Db.h" "#pragma once\n#include \"../Logger.h\"\n#include <core/Logger.h>\n")
  file(WRITE "${t}/src/masterdata/company/Company.h" "#pragma once\n#include \"core/db/Db.h\"\n")
  file(WRITE "${t}/src/sales/invoices/Invoice.h" "#pragma once\n#include \"masterdata/company/Company.h\"\n#include \"Extra.hpp\"\n#include \"finance/transfers/Transfer.h\"\n")
  file(WRITE "${t}/src/sales/invoices/Extra.hpp" "#pragma once\n#include \"../../masterdata/company/Company.h\"\n")
  # A module placed before the rest of its area, and the rest reading a later area.
  file(WRITE "${t}/src/finance/transfers/Transfer.h" "#pragma once\n#include \"masterdata/company/Company.h\"\n")
  file(WRITE "${t}/src/finance/statements/Statement.h" "#pragma once\n#include \"sales/invoices/Invoice.h\"\n#include \"finance/transfers/Transfer.h\"\n")
  file(WRITE "${t}/src/ksef/client/Api.h" "#pragma once\n  #  include \"sales/invoices/Invoice.h\"\n")
  file(WRITE "${t}/src/ui/main/MainHost.h" "#pragma once\n#include \"core/Logger.h\"\n#include <QWidget>\n")
  file(WRITE "${t}/src/windows/sales/InvoiceForm.h" "#pragma once\n#include \"sales/invoices/Invoice.h\"\n#include \"ui/main/MainHost.h\"\n")
  file(WRITE "${t}/src/windows/sales/InvoicesForm.cpp" "#include \"windows/sales/InvoiceForm.h\"\n#include \"windows/ksef/KsefArea.h\"\n")
  file(WRITE "${t}/src/windows/ksef/KsefArea.h" "#pragma once\n#include \"ksef/client/Api.h\"\n#include \"windows/sales/InvoiceForm.h\"\n")
  file(WRITE "${t}/src/app/Main.cpp" "#include \"windows/ksef/KsefArea.h\"\n#include <QWidget>\n")
  set(allowed "src/windows/sales/InvoicesForm.cpp|windows/ksef/KsefArea.h")
  vendaro_check_layers("${t}" "${WIDGETS_DIR}" "${allowed}" clean)
  if(clean)
    message(FATAL_ERROR "The layer check refuses a tree that keeps the layers and the order: ${clean}")
  endif()

  # Each planted file holds one wrong include; the check must name every one.
  set(planted
    "src/core/Upward.cpp|#include \"ui/main/MainHost.h\"\n"
    "src/core/Area.cpp|#include \"masterdata/company/Company.h\"\n"
    "src/sales/invoices/Later.cpp|#include \"ksef/client/Api.h\"\n"
    "src/sales/invoices/Parent.cpp|#include \"../../windows/sales/InvoiceForm.h\"\n"
    "src/core/Parent.cpp|#include \"../windows/sales/InvoiceForm.h\"\n"
    "src/core/Through.cpp|#include \"sales/../windows/sales/InvoiceForm.h\"\n"
    "src/core/Angle.cpp|#include <windows/sales/InvoiceForm.h>\n"
    "src/core/AngleArea.cpp|#include <sales/invoices/Invoice.h>\n"
    "src/core/Macro.cpp|#define FORM \"windows/sales/InvoiceForm.h\"\n#include FORM\n"
    "src/core/Split.cpp|#include \\\n  \"windows/sales/InvoiceForm.h\"\n"
    "src/core/Digraph.cpp|%:include \"windows/sales/InvoiceForm.h\"\n"
    "src/core/Header.hpp|#pragma once\n#include \"windows/sales/InvoiceForm.h\"\n"
    "src/masterdata/Inline.inl|#include \"sales/invoices/Invoice.h\"\n"
    "src/windows/sales/KsefUse.cpp|#include \"ksef/client/Api.h\"\n"
    "src/windows/sales/KsefWindow.cpp|#include \"windows/ksef/KsefArea.h\"\n"
    "src/finance/transfers/Later.cpp|#include \"finance/statements/Statement.h\"\n"
    "src/sales/invoices/Statements.cpp|#include \"finance/statements/Statement.h\"\n"
    "src/newarea|\n")
  if(WIDGETS_DIR)
    list(APPEND planted
      "src/base/Clock.h|#pragma once\n#include <QWidget>\n"
      "src/core/Lower.cpp|#include <qwidget.h>\n"
      "src/sales/invoices/Module.cpp|#include <QtWidgets>\n"
      "src/platform/Path.cpp|#include <QtWidgets/QLabel>\n"
      "src/core/Quoted.cpp|#include \"qlabel.h\"\n")
  endif()
  set(expected)
  foreach(entry IN LISTS planted)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} file)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    if(file STREQUAL "src/newarea")
      file(WRITE "${t}/src/newarea/Thing.h" "#pragma once\n")
    else()
      file(WRITE "${t}/${file}" "${text}")
    endif()
    list(APPEND expected "${file}")
  endforeach()
  # An allowed window include that no longer exists is a finding too.
  list(APPEND allowed "src/windows/sales/Gone.cpp|windows/ksef/KsefArea.h")
  list(APPEND expected "src/windows/sales/Gone.cpp")
  vendaro_check_layers("${t}" "${WIDGETS_DIR}" "${allowed}" findings)
  set(missed)
  foreach(file IN LISTS expected)
    if(NOT file IN_LIST findings)
      list(APPEND missed "${file}")
    endif()
  endforeach()
  list(LENGTH expected expected_count)
  list(LENGTH findings found_count)
  if(missed OR NOT found_count EQUAL expected_count)
    message(FATAL_ERROR "The layer check missed ${missed}; it found ${found_count} of the ${expected_count} planted wrong includes.")
  endif()
  message("The layer check finds each of the ${expected_count} planted wrong includes.")
  return()
endif()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "Usage: cmake -DSOURCE_DIR=<tree> [-DWIDGETS_DIR=<folder>] -P CheckLayers.cmake")
endif()
vendaro_check_layers("${SOURCE_DIR}" "${WIDGETS_DIR}" "${VENDARO_WINDOWS_ORDER_EXCEPTIONS}" found)
if(found)
  list(LENGTH found count)
  message(FATAL_ERROR "${count} includes go against the layers (base < platform < engine < ui < windows < app) or the engine order (${VENDARO_ENGINE_AREAS}).")
endif()
