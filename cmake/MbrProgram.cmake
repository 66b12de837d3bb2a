# mbr_program(NAME SOURCE...): the host program NAME and, with MBR_DOS, the DOS
# program NAME.COM (upper case) from the same sources.
function(mbr_program name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(${name} PRIVATE bootio_host console_host mbr_host_options)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(MBR_DOS)
    string(TOUPPER ${name} dosName)
    set(elf ${name}_dos)
    add_executable(${elf} ${ARGN})
    target_compile_options(${elf} PRIVATE ${MBR_WARNINGS} ${MBR_DOS_FLAGS})
    target_link_libraries(${elf} PRIVATE dos_runtime cp437)
    target_link_options(${elf} PRIVATE -m16 -nostdlib -static -no-pie -Wl,--gc-sections
                        -Wl,--build-id=none -T ${MBR_DOS_LINKER_SCRIPT})
    set_target_properties(${elf} PROPERTIES LINK_DEPENDS ${MBR_DOS_LINKER_SCRIPT})
    add_custom_command(TARGET ${elf} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${elf}>
              ${CMAKE_BINARY_DIR}/dos/${dosName}.COM
      COMMENT "Making ${dosName}.COM")
  endif()
endfunction()
