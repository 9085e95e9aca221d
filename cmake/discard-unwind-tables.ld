/* Added to the linker's default script (INSERT), for programs built without
   exceptions. Our own code carries no unwind tables (-fno-exceptions,
   -fno-asynchronous-unwind-tables), but the 32-bit MinGW start-up objects
   (crt2.o, libmingw32) bring DWARF frame tables for their own functions:
   about 2 KB that nothing reads, since no exception is ever thrown and the
   stripped programs carry no symbols for a debugger either.

   crtbegin.o and crtend.o keep theirs: crtbegin.o's start-up code passes the
   start of its frame table to libgcc's __register_frame_info when a libgcc DLL
   happens to be loaded in the process, and that table must then still be
   there, ended by crtend.o's terminating zero. Discarding it would leave a
   relocated null pointer in its place. */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE(*crtbegin.o *crtend.o) *(.eh_frame) }
}
INSERT BEFORE .text;
