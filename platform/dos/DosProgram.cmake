# add_dos_program(NAME SOURCES file.cpp|file.asm ... [INCLUDES dir ...] [STACK bytes]
#                 [LDSCRIPT file] [OUTPUT_DIR dir])
#
# Builds ${ZEMB_DOS_OUTPUT_DIR}/NAME.COM (or dir/NAME.COM), a tiny-model 16-bit DOS program:
# C++ compiled by g++ -m16 for a 386, nasm for assembly, linked by ld with
# our linker script (which fails the build when the program passes 64 KB).
# The runtime (start-up, machine access, DOS calls, formatting) is added to
# every program.  The target is called dos_NAME.
#
# The same C++ sources can be built natively against the simulated machine
# by linking the static library dosmachine_sim.

# Cached so that add_dos_program() works from every directory of the tree.
set(ZEMB_DOS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

set(ZEMB_DOS_CXXFLAGS
    -m16 -march=i386 -mtune=i386 -std=gnu++17 -Os
    -ffreestanding -fno-pic -fno-pie -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-stack-protector
    -fno-asynchronous-unwind-tables -fno-unwind-tables -mgeneral-regs-only
    -ffunction-sections -fdata-sections -mpreferred-stack-boundary=2
    -fcf-protection=none -fno-tree-loop-distribute-patterns
    -Wall -Wextra CACHE INTERNAL "")

set(ZEMB_DOS_RUNTIME
    ${ZEMB_DOS_DIR}/rt/crt0.asm
    ${ZEMB_DOS_DIR}/rt/rtasm.asm
    ${ZEMB_DOS_DIR}/rt/farmem.cpp
    ${ZEMB_DOS_DIR}/rt/crtsupport.cpp
    ${ZEMB_DOS_DIR}/rt/doscalls.cpp
    ${ZEMB_DOS_DIR}/common/format.cpp
    ${ZEMB_DOS_DIR}/common/progenv.cpp CACHE INTERNAL "")

find_program(ZEMB_NASM nasm REQUIRED)
find_program(ZEMB_LD ld REQUIRED)
find_program(ZEMB_OBJCOPY objcopy REQUIRED)

function(add_dos_program name)
    cmake_parse_arguments(DP "" "STACK;LDSCRIPT;OUTPUT_DIR" "SOURCES;INCLUDES" ${ARGN})
    set(outdir ${ZEMB_DOS_OUTPUT_DIR})
    if(DP_OUTPUT_DIR)
        set(outdir ${DP_OUTPUT_DIR})
    endif()
    # A program with its own memory layout brings its own linker script.
    set(ldscript ${ZEMB_DOS_DIR}/rt/com.ld)
    if(DP_LDSCRIPT)
        get_filename_component(ldscript ${DP_LDSCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    set(objdir ${CMAKE_CURRENT_BINARY_DIR}/dos_${name})
    set(incflags -I${ZEMB_DOS_DIR}/include)
    foreach(dir ${DP_INCLUDES})
        get_filename_component(absdir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND incflags -I${absdir})
    endforeach()

    set(objects)
    foreach(src ${ZEMB_DOS_RUNTIME} ${DP_SOURCES})
        get_filename_component(abssrc ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        get_filename_component(base ${abssrc} NAME_WE)
        get_filename_component(ext ${abssrc} LAST_EXT)
        # the directory name keeps objects of same-named files apart
        get_filename_component(parent ${abssrc} DIRECTORY)
        get_filename_component(parent ${parent} NAME)
        set(obj ${objdir}/${parent}_${base}${ext}.o)
        if(ext STREQUAL ".asm")
            add_custom_command(OUTPUT ${obj}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
                # nasm 2.16's -MD leaves %include files out of the
                # dependency file; -M (a pass of its own) lists them.
                COMMAND ${ZEMB_NASM} -f elf32 ${incflags} -M -MF ${obj}.d -MT ${obj} ${abssrc}
                COMMAND ${ZEMB_NASM} -f elf32 ${incflags} -o ${obj} ${abssrc}
                DEPENDS ${abssrc}
                DEPFILE ${obj}.d
                COMMENT "nasm ${name}: ${base}${ext}"
                VERBATIM)
        else()
            add_custom_command(OUTPUT ${obj}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
                COMMAND ${CMAKE_CXX_COMPILER} ${ZEMB_DOS_CXXFLAGS} ${incflags}
                        -MD -MF ${obj}.d -c ${abssrc} -o ${obj}
                DEPENDS ${abssrc}
                DEPFILE ${obj}.d
                COMMENT "g++ -m16 ${name}: ${base}${ext}"
                VERBATIM)
        endif()
        list(APPEND objects ${obj})
    endforeach()

    set(stackflag)
    if(DP_STACK)
        set(stackflag --defsym=__stack_size=${DP_STACK})
    endif()
    set(out ${outdir}/${name}.COM)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
        # Linked as ELF first: ld drops unused sections only for ELF output.
        # --defsym must come before -T, or DEFINED() in the script ignores it.
        COMMAND ${ZEMB_LD} -m elf_i386 -nostdlib --gc-sections --oformat elf32-i386
                -z noexecstack --no-warn-rwx-segments ${stackflag}
                -T ${ldscript} -Map=${objdir}/${name}.map
                -o ${objdir}/${name}.elf ${objects}
        COMMAND ${ZEMB_OBJCOPY} -O binary ${objdir}/${name}.elf ${out}
        DEPENDS ${objects} ${ldscript}
        COMMENT "ld ${name}.COM"
        VERBATIM)
    add_custom_target(dos_${name} ALL DEPENDS ${out})
endfunction()
