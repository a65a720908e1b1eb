/* The four generated faces, linked in as read-only data. The build defines
   VORLET_FONT_<SLOT> as the quoted path of each generated file. */

#define EMBED(sym, file)                              \
    .global sym##_start;                              \
    .global sym##_end;                                \
    .hidden sym##_start;                              \
    .hidden sym##_end;                                \
    .type sym##_start, @object;                       \
    .balign 16;                                       \
sym##_start:                                          \
    .incbin file;                                     \
sym##_end:                                            \
    .size sym##_start, sym##_end - sym##_start

    .section .rodata.vorlet_fonts, "a", @progbits
EMBED(vorlet_font_regular, VORLET_FONT_REGULAR)
EMBED(vorlet_font_bold, VORLET_FONT_BOLD)
EMBED(vorlet_font_italic, VORLET_FONT_ITALIC)
EMBED(vorlet_font_bold_italic, VORLET_FONT_BOLD_ITALIC)

    .section .note.GNU-stack, "", @progbits
