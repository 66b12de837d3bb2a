# mbr_host_program(NAME WORK SOURCE...): the Linux program NAME, its work in the
# library WORK.
function(mbr_host_program name work)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(${name} PRIVATE ${work} host_program console_host mbr_host_options)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endfunction()

# mbr_dos_com(TARGET NAME SOURCE...): the DOS program NAME.COM in build/dos,
# compiled as 16-bit real-mode code and linked at origin 100h.
function(mbr_dos_com target comName)
  add_executable(${target} ${ARGN})
  target_compile_options(${target} PRIVATE ${MBR_WARNINGS} ${MBR_DOS_FLAGS})
  target_link_options(${target} PRIVATE -m16 -nostdlib -static -no-pie -Wl,--gc-sections
                      -Wl,--build-id=none -T ${MBR_DOS_LINKER_SCRIPT})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${MBR_DOS_LINKER_SCRIPT})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/dos/${comName}.COM
    COMMENT "Making ${comName}.COM")
endfunction()
