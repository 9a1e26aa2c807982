# Programs for the console itself, built with Debian's MIPS cross compiler.
#
# kivo_guest_program(<name> SOURCES <files...> [CFLAGS <flags...>])
#   Builds ${KIVO_GUEST_DIR}/<name>.exe (a PS-X EXE) from C and assembly
#   sources together with the guest runtime (start-up code, BIOS call stubs,
#   string helpers, the test result block). The target is guest_<name>.

find_program(KIVO_MIPS_CC mipsel-linux-gnu-gcc REQUIRED)

set(KIVO_GUEST_RUNTIME_DIR ${CMAKE_SOURCE_DIR}/guest/runtime)
set(KIVO_GUEST_RUNTIME_SOURCES
  ${KIVO_GUEST_RUNTIME_DIR}/crt0.S
  ${KIVO_GUEST_RUNTIME_DIR}/bios.S
  ${KIVO_GUEST_RUNTIME_DIR}/string.c
  ${KIVO_GUEST_RUNTIME_DIR}/format.c
  ${KIVO_GUEST_RUNTIME_DIR}/test.c
  ${KIVO_GUEST_RUNTIME_DIR}/gpu.c
  ${KIVO_GUEST_RUNTIME_DIR}/sio.c)
set(KIVO_GUEST_CFLAGS
  -march=r3000 -mtune=r3000 -mabi=32 -EL -msoft-float -mno-abicalls -fno-pic
  -G0 -O2 -ffreestanding -fno-builtin -nostdlib -static -Wall -Wextra -Werror
  -fno-strict-aliasing -Wl,--build-id=none -I${KIVO_GUEST_RUNTIME_DIR})

file(MAKE_DIRECTORY ${KIVO_GUEST_DIR})

# The absolute paths of files named relative to the calling folder.
function(kivo_guest_paths out)
  set(paths)
  foreach(s ${ARGN})
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND paths ${abs})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

function(kivo_guest_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;CFLAGS" ${ARGN})
  kivo_guest_paths(sources ${ARG_SOURCES})
  set(elf ${KIVO_GUEST_DIR}/${name}.elf)
  set(exe ${KIVO_GUEST_DIR}/${name}.exe)
  file(GLOB runtime_headers ${KIVO_GUEST_RUNTIME_DIR}/*.h)
  # The headers beside the sources: one compiler call builds the program,
  # so there is no per-file dependency scan to find them.
  set(local_headers)
  foreach(s ${sources})
    get_filename_component(dir ${s} DIRECTORY)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.inc)
    list(APPEND local_headers ${found})
  endforeach()
  list(REMOVE_DUPLICATES local_headers)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${KIVO_MIPS_CC} ${KIVO_GUEST_CFLAGS} ${ARG_CFLAGS}
            -T ${KIVO_GUEST_RUNTIME_DIR}/guest.ld -o ${elf}
            ${KIVO_GUEST_RUNTIME_SOURCES} ${sources} -lgcc
    COMMAND $<TARGET_FILE:kivo-elf2exe> ${elf} ${exe}
    DEPENDS ${sources} ${KIVO_GUEST_RUNTIME_SOURCES} ${runtime_headers} ${local_headers}
            ${KIVO_GUEST_RUNTIME_DIR}/guest.ld kivo-elf2exe
    COMMENT "Guest program ${name}.exe"
    VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS ${exe})
endfunction()

# kivo_guest_rom(<name> SOURCES <files...>)
#   Builds ${KIVO_GUEST_DIR}/<name>.rom, a raw image for the BIOS ROM at
#   0xBFC00000 (no runtime: the sources bring their own reset code).
function(kivo_guest_rom name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  kivo_guest_paths(sources ${ARG_SOURCES})
  set(elf ${KIVO_GUEST_DIR}/${name}.rom.elf)
  set(rom ${KIVO_GUEST_DIR}/${name}.rom)
  add_custom_command(
    OUTPUT ${rom}
    COMMAND ${KIVO_MIPS_CC} ${KIVO_GUEST_CFLAGS} -T ${CMAKE_SOURCE_DIR}/guest/runtime/rom.ld -o ${elf} ${sources}
    COMMAND mipsel-linux-gnu-objcopy -O binary ${elf} ${rom}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/guest/runtime/rom.ld
    COMMENT "Guest ROM ${name}.rom"
    VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS ${rom})
endfunction()
