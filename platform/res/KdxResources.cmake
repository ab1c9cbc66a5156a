# kdx_add_resources(target script.rc)
#
# Compiles a resource script at build time into C++ tables that are linked
# into `target` and registered with the resource lookups when it loads
# (LoadStringW, FindResourceW, kdx::res::FindDialog, ...). The tables of an
# executable are its program resources (module handle null); those of a
# shared library are found through kdx::res::ModuleHandle("<target>.dll").
function(kdx_add_resources target script)
  get_filename_component(abs ${script} ABSOLUTE)
  get_filename_component(stem ${script} NAME_WE)
  get_target_property(type ${target} TYPE)
  set(program_flag "")
  if(type STREQUAL "EXECUTABLE")
    set(program_flag --program)
  endif()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_rc.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND kdx_rc --module ${target} ${program_flag} --output ${out} --depfile ${out}.d ${abs}
    DEPENDS kdx_rc ${abs}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script} for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE kdx_platform_res)

  # Every script of a target registers into the same lookups, where the first
  # definition of an id hides any other: the build fails when two scripts (or
  # one) define an id twice with different content. The check is made with
  # the target's first script and reads the whole list at generation time.
  get_property(checked TARGET ${target} PROPERTY KDX_RC_SCRIPTS SET)
  set_property(TARGET ${target} APPEND PROPERTY KDX_RC_SCRIPTS ${abs})
  if(NOT checked)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_rc_ids.stamp)
    set(scripts "$<TARGET_PROPERTY:${target},KDX_RC_SCRIPTS>")
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND kdx_rc --check-ids --module ${target} --output ${stamp} --depfile ${stamp}.d ${scripts}
      COMMAND_EXPAND_LISTS
      DEPENDS kdx_rc ${scripts}
      DEPFILE ${stamp}.d
      COMMENT "Checking the resource ids of ${target}"
      VERBATIM)
    target_sources(${target} PRIVATE ${stamp})
  endif()
endfunction()
