cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes a header of a layer above its own.
#   cmake -DROOT=<tree> -P tools/check-layers.cmake
# One table: each layer's folder and the folders whose headers it may include
# (its own always). The longest matching folder decides a file's layer; files
# outside every listed folder (tests, bench, fuzz, tools) may include anything.
set(layers
  "platform/foundation|"
  "platform/ui|platform/foundation"
  "platform/widgets|platform/ui platform/foundation"
  "platform/layout|platform/ui platform/foundation"
  "platform/render|platform/layout platform/ui platform/foundation"
  "platform/host|platform/widgets platform/render platform/layout platform/ui platform/foundation"
  "contracts/values|contracts"
  "contracts|platform/foundation"
  "workout/display|contracts"
  "workout|workout/display contracts platform/widgets platform/ui platform/foundation"
  "plan_download/display|contracts"
  "plan_download|plan_download/display contracts platform/widgets platform/ui platform/foundation"
  "home_widget|platform/widgets platform/ui platform/foundation"
  "extension|home_widget workout plan_download contracts platform/widgets platform/ui platform/foundation"
  "extension/process|extension platform/host platform/foundation")
# The records' headers are what the display values see: they name no platform header.
set(header_layers "contracts|")

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check-layers.cmake")
endif()

function(layer_of relative table out_folder out_allowed)
  set(best "")
  set(best_allowed "")
  foreach(row IN LISTS ${table})
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 folder)
    list(LENGTH parts n)
    set(allowed "")
    if(n GREATER 1)
      list(GET parts 1 allowed)
      separate_arguments(allowed UNIX_COMMAND "${allowed}")
    endif()
    get_filename_component(dir "${relative}" DIRECTORY)
    if((dir STREQUAL folder OR dir MATCHES "^${folder}/") AND
       (best STREQUAL "" OR folder MATCHES "^${best}/"))
      set(best "${folder}")
      set(best_allowed "${allowed}")
    endif()
  endforeach()
  set(${out_folder} "${best}" PARENT_SCOPE)
  set(${out_allowed} "${best_allowed}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/platform/*.[ch]pp" "${ROOT}/contracts/*.[ch]pp"
     "${ROOT}/workout/*.[ch]pp" "${ROOT}/plan_download/*.[ch]pp" "${ROOT}/home_widget/*.[ch]pp"
     "${ROOT}/extension/*.[ch]pp")
set(violations 0)
foreach(relative IN LISTS sources)
  layer_of("${relative}" layers folder allowed)
  if(folder STREQUAL "")
    continue()
  endif()
  get_filename_component(dir "${relative}" DIRECTORY)
  if(relative MATCHES "\\.hpp$" AND dir STREQUAL "contracts")
    layer_of("${relative}" header_layers folder allowed)
  endif()
  file(STRINGS "${ROOT}/${relative}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(header_dir "${header}" DIRECTORY)
    set(ok FALSE)
    foreach(permitted IN ITEMS ${folder} ${allowed})
      if(header_dir STREQUAL permitted OR header_dir MATCHES "^${permitted}/")
        set(ok TRUE)
      endif()
    endforeach()
    # A deeper folder of one's own layer is another layer when the table lists it.
    layer_of("${header}" layers header_folder unused)
    if(ok AND NOT header_folder STREQUAL "" AND NOT header_folder STREQUAL folder)
      list(FIND allowed "${header_folder}" index)
      if(index EQUAL -1 AND NOT folder MATCHES "^${header_folder}/")
        set(ok FALSE)
      endif()
    endif()
    if(NOT ok)
      message(NOTICE "${relative}: includes \"${header}\", which is above the ${folder} layer")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} upward include(s)")
endif()
list(LENGTH sources count)
message(STATUS "layers: ${count} files, every include points down")
