# zelk_write_layer_targets(<file>) - writes, when the build files are
# generated, a line for every library and program of the project: its name,
# its sources and the libraries it links, as CMake itself resolved them
# (conditions evaluated), tab-separated, lists joined with ";". The layer
# check (tests/layout/upward-includes.py) ranks each target by the folders
# of its sources and judges each link against the layers' order. Call it
# once every target is defined (at the end of the top folder).
function(zelk_write_layer_targets out)
  set(content "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        string(APPEND content "${t}\t$<TARGET_PROPERTY:${t},SOURCE_DIR>\t$<TARGET_PROPERTY:${t},SOURCES>\t"
                              "$<TARGET_GENEX_EVAL:${t},$<TARGET_PROPERTY:${t},LINK_LIBRARIES>>;$<TARGET_GENEX_EVAL:${t},$<TARGET_PROPERTY:${t},INTERFACE_LINK_LIBRARIES>>\n")
      elseif(type STREQUAL "INTERFACE_LIBRARY")
        string(APPEND content "${t}\t$<TARGET_PROPERTY:${t},SOURCE_DIR>\t$<TARGET_PROPERTY:${t},INTERFACE_SOURCES>\t"
                              "$<TARGET_GENEX_EVAL:${t},$<TARGET_PROPERTY:${t},INTERFACE_LINK_LIBRARIES>>\n")
      endif()
    endforeach()
  endwhile()
  file(GENERATE OUTPUT ${out} CONTENT "${content}")
endfunction()
