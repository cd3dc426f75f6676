/* Marks the bounds of .ctors for start_hook.c: clang puts the constructor
 * list there (not in .init_array) for the old ARM ABI, and no crtbegin.o or
 * crtend.o of a C library marks it. */
SECTIONS {
  .ctors : {
    __ctors_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.ctors))
    __ctors_end = .;
  }
} INSERT AFTER .data;
