/* The sections of the DLL. The linker's own script would add what only a user-mode runtime reads:
   constructor lists, unwind tables and an empty export table. */
SECTIONS {
    . = __image_base__ + __section_alignment__;

    .text ALIGN(__section_alignment__) : { *(.text .text$* .text.*) }
    .rdata ALIGN(__section_alignment__) : { *(.rdata .rdata$*) }
    .data ALIGN(__section_alignment__) : { *(.data .data$*) }
    /* Variables that start as zeros take no room in the file: the kernel clears the section as it loads it. */
    .bss ALIGN(__section_alignment__) : { *(.bss .bss$* COMMON) }

    .idata ALIGN(__section_alignment__) : {
        SORT(*)(.idata$2)  /* the libraries, ended by a record of zeros */
        LONG(0) LONG(0) LONG(0) LONG(0) LONG(0)
        SORT(*)(.idata$4)  /* the addresses of the names */
        __IAT_start__ = .;
        SORT(*)(.idata$5)  /* the slots */
        __IAT_end__ = .;
        SORT(*)(.idata$6)  /* the names */
        SORT(*)(.idata$7)  /* the libraries' names */
    }

    .ctors ALIGN(__section_alignment__) : { *(.ctors .ctors.* .dtors .dtors.*) }
    ASSERT(SIZEOF(.ctors) == 0, "the kernel runs no static constructors or destructors")

    .reloc ALIGN(__section_alignment__) : { *(.reloc) }

    /DISCARD/ : { *(.edata .eh_frame* .drectve .rdata$zzz) }
}
