# sg_add_resources(<target> <file.rc> <file.manifest>): compiles the program's
# resource script (version information, application manifest) with windres
# into the target. The manifest is read by windres, not by the compiler's
# dependency scan, so the resource is rebuilt when it changes.
function(sg_add_resources target rc manifest)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${manifest})
endfunction()
