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

# mbr_program(NAME SOURCE...): the host program NAME and, with MBR_DOS, the DOS
# program NAME.COM (upper case) from the same sources.
function(mbr_program name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(${name} PRIVATE bootio_host console_host mbr_host_options)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(MBR_DOS)
    string(TOUPPER ${name} comName)
    mbr_dos_com(${name}_dos ${comName} ${ARGN})
    target_link_libraries(${name}_dos PRIVATE dos_runtime cp437)
  endif()
endfunction()
