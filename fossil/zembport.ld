/* ZEMBPORT's layout. While the door runs, ZEMBPORT keeps only its resident
   part: code and data from 100h, BSS, the main stack (which the INT 14h
   handler shares) and the small heap with the swap buffers; hookvectors
   gives the rest of the block back to DOS before the door is loaded.
   The start-up code (command line, opening the pipes, the texts of the
   start) is used only before that, so it is linked high, at INITBASE,
   beyond the heap, and is given back with the rest. The file is therefore
   longer than the resident part (the gap is zeros).
   Input sections go to the first output section whose pattern they match,
   so the start-up section comes first in this script. */

OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 8192;
INITBASE = 0x8000;

SECTIONS
{
    .startup INITBASE : {
        __startup_start = .;
        *fossil_startup.cpp.o(.text .text.* .rodata .rodata.*)
        *fossil_cmdline.cpp.o(.text .text.* .rodata .rodata.*)
        *fossil_speedy.cpp.o(.text .text.* .rodata .rodata.*)
        *doslink_pipeopen.cpp.o(.text .text.* .rodata .rodata.*)
        *(.text.getargs .text.envlookup)
        /* hookvectors gives the block back as its last DOS call and only
           writes the timer vector after that, before anything can load */
        *(.text._Z11hookvectorstt .text._Z8setupsdav)
        /* buffers of the runtime used only at start-up (zeros in the file) */
        *(.bss._ZL7argcopy .bss.rt_cmdtail)
        __startup_end = .;
    }

    .text 0x100 : {
        KEEP(*(.text.crt0))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : ALIGN(4) {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array .ctors))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    __image_end = .;

    .bss (NOLOAD) : ALIGN(4) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
        . += __stack_size;
        . = ALIGN(16);
        __stack_top = .;
        __heap_start = .;
    }

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.rel.*) *(.gnu.*)
    }
}

/* The heap (swap buffers of DOS's data area, up to about 2 KB on real DOS)
   must stay below the start-up code, and that code within the segment. */
ASSERT(__heap_start + 0x1000 <= INITBASE, "ZEMBPORT's resident part reaches its start-up code")
ASSERT(__startup_end <= 0xFC00, "ZEMBPORT no longer fits in 64 KB")

/* While the door runs ZEMBPORT should hold at most 16 KB of conventional
   memory: PSP, code, data, BSS and stack must stay below that, leaving the
   swap buffers and the environment as the only additions. */
ASSERT(__heap_start <= 0x4000, "ZEMBPORT's resident part is larger than 16 KB")
