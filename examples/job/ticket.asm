; TICKET: the example job's own program. It does nothing but report success
; (status 0 in AL) to its caller, which is enough to show how a program in the
; development-system EXE form travels inside an MDS file.
        cpu     8086
        %include "mz_header.inc"

        section .text
;------------------------------------------------------------------------------
; start: the program entry.
; In: nothing.  Out: AL = 0 (success).  Changes: AL.
;------------------------------------------------------------------------------
start:  xor     al, al
        retf

        mz_header start, 0
