# mbr_host_program(NAME WORK SOURCE...): the Linux program NAME, its work in the
# library WORK.
function(mbr_host_program name work)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti)
  target_link_libraries(${name} PRIVATE ${work} host_program console_host mbr_host_options)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endfunction()

# mbr_dos_com(TARGET NAME SOURCE...): the DOS program NAME.COM in build/dos,
# compiled as 16-bit real-mode code and linked at origin 100h (mbr_dos_options).
function(mbr_dos_com target comName)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE mbr_dos_options)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/dos/${comName}.COM
    COMMENT "Making ${comName}.COM")
endfunction()

# mbr_dos_directory(): real-mode code keeps its own flags whatever the
# environment asks of the host build (a package build's hardening flags, say).
# The compiler and configuration flags belong to a whole directory, so a
# directory with DOS code calls this and holds nothing for the host.
macro(mbr_dos_directory)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "The DOS programs need g++ (-m16); configure with -DMBR_DOS=OFF for ${CMAKE_CXX_COMPILER_ID}")
  endif()
  foreach(variable CMAKE_CXX_FLAGS CMAKE_ASM_FLAGS CMAKE_EXE_LINKER_FLAGS)
    set(${variable} "")
    foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
      set(${variable}_${config} "")
    endforeach()
  endforeach()
endmacro()
