/* Layout of a .COM program: one 64 KB segment, loaded at offset 100h.
   Code, read-only data, constructors and data are the file image; BSS, the
   main stack and the heap start follow in one NOLOAD section, so nothing
   after the image takes room in the file.  __stack_size may be given with
   --defsym before -T. */

OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

__stack_size = DEFINED(__stack_size) ? __stack_size : 8192;

SECTIONS
{
    . = 0x100;
    .text : {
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

/* The whole program, with its stack, must fit in one segment and leave room
   for a small heap. */
ASSERT(__heap_start <= 0xFC00, "DOS program no longer fits in 64 KB (image + BSS + stack)")
