; vespra: switches the KALEIDO video adapter of a TARSIN computer to the
; extended character set ORLESK (option /R) or back to the standard set
; (option /S), through the adapter's video BIOS functions AH = 6Fh.
;
; Exit codes: 0 character set selected, 1 not a TARSIN with KALEIDO adapter,
; 2 wrong command line.  All text goes to standard error.
;
; TARSIN_SIGNATURE (the BX that the video BIOS of a TARSIN answers to
; AX = 6F00h) is given by the build.

        cpu     8086
        bits    16

%include "mz_header.inc"

%ifndef TARSIN_SIGNATURE
%fatal TARSIN_SIGNATURE must be defined (nasm -DTARSIN_SIGNATURE=...)
%endif

; MS-DOS services (int 21h) and handles.
DOS                     equ 21h
DOS_WRITE               equ 40h         ; BX handle, CX count, DS:DX data
DOS_EXIT                equ 4Ch         ; AL exit code
STDERR                  equ 2

; Program segment prefix: the command tail DOS leaves for the program.
PSP_TAIL_LENGTH         equ 80h
PSP_TAIL_TEXT           equ 81h
PSP_TAIL_ROOM           equ 127         ; bytes from 81h to the end of the PSP

; Video BIOS extension of the maker's adapter (int 10h, AH = 6Fh).
VIDEO_BIOS              equ 10h
VIDEO_QUERY_MACHINE     equ 6F00h       ; out: BX machine signature
VIDEO_QUERY_ADAPTER     equ 6F01h       ; out: AL adapter letter
VIDEO_SELECT_CHARSET    equ 6F03h       ; in: BX character set
KALEIDO_ADAPTER         equ 'A'
CHARSET_ORLESK          equ 0FB04h
CHARSET_STANDARD        equ 0FB00h

EXIT_SELECTED           equ 0
EXIT_WRONG_MACHINE      equ 1
EXIT_WRONG_COMMAND_LINE equ 2

CR                      equ 0Dh
LF                      equ 0Ah
BEL                     equ 07h
TAB                     equ 09h

section .text

; ---------------------------------------------------------------------------
; start: program entry from DOS.
; In:  DS = ES = PSP segment, CS = program segment, SS:SP = own stack.
; Out: does not return; ends through the DOS exit service.
start:
        mov     ax, cs
        mov     ds, ax                  ; data lives in the program segment
        mov     dx, banner
        mov     cx, banner_length
        call    write_stderr
        call    read_option
        jc      .wrong_command_line
        mov     [option], al
        call    check_machine
        jc      .wrong_machine
        mov     al, [option]
        call    select_charset
        mov     al, EXIT_SELECTED
        jmp     exit
.wrong_machine:
        mov     dx, wrong_machine_message
        mov     cx, wrong_machine_length
        call    write_stderr
        mov     al, EXIT_WRONG_MACHINE
        jmp     exit
.wrong_command_line:
        mov     dx, usage_message
        mov     cx, usage_length
        call    write_stderr
        mov     al, EXIT_WRONG_COMMAND_LINE
        ; falls through to exit

; ---------------------------------------------------------------------------
; exit: ends the program.
; In:  AL = exit code.
; Out: does not return.
exit:
        mov     ah, DOS_EXIT
        int     DOS

; ---------------------------------------------------------------------------
; write_stderr: writes a text to standard error.
; In:  DS:DX = text, CX = its length in bytes.
; Out: nothing (a failed write cannot be reported anywhere).
; Changes: AX, BX.
write_stderr:
        mov     ah, DOS_WRITE
        mov     bx, STDERR
        int     DOS
        ret

; ---------------------------------------------------------------------------
; read_option: checks that the command tail holds exactly one argument and
; that it starts with / or - followed by R or S in either case; characters
; after the second are not looked at.
; In:  ES = PSP segment.
; Out: CF clear and AL = 'R' or 'S'; CF set when the command line is wrong.
; Changes: AX, CX, DX, SI, DI.
read_option:
        call    tail_length
        call    next_argument
        test    dx, dx
        jz      .wrong                  ; no argument
        mov     al, [es:di]             ; prefix character
        mov     ah, 0                   ; no second character yet
        cmp     dx, 1
        je      .taken
        mov     ah, [es:di+1]
.taken:
        call    next_argument           ; keeps AX
        test    dx, dx
        jnz     .wrong                  ; a second argument
        cmp     al, '/'
        je      .prefix_ok
        cmp     al, '-'
        jne     .wrong
.prefix_ok:
        mov     al, ah
        cmp     al, 'a'
        jb      .folded
        cmp     al, 'z'
        ja      .folded
        sub     al, 'a' - 'A'
.folded:
        cmp     al, 'R'
        je      .done
        cmp     al, 'S'
        je      .done
.wrong:
        stc
        ret
.done:
        clc
        ret

; ---------------------------------------------------------------------------
; tail_length: finds the text of the command tail: the characters before its
; CR, never more than its length byte says nor more than the PSP holds.
; In:  ES = PSP segment.
; Out: SI = offset of the first character, CX = number of characters.
; Changes: AX, CX, SI, DI.
tail_length:
        mov     si, PSP_TAIL_TEXT
        mov     cl, [es:PSP_TAIL_LENGTH]
        xor     ch, ch
        cmp     cx, PSP_TAIL_ROOM
        jbe     .in_room
        mov     cx, PSP_TAIL_ROOM
.in_room:
        jcxz    .done
        mov     di, si
        mov     al, CR
        cld
        repne   scasb                   ; DI ends one past the CR or the text
        jne     .counted
        dec     di                      ; the CR is not part of the text
.counted:
        mov     cx, di
        sub     cx, si
.done:
        ret

; ---------------------------------------------------------------------------
; next_argument: finds the next argument of the command tail: a run of
; characters other than blank and tab.
; In:  ES:SI = next character of the tail, CX = characters left.
; Out: ES:DI = the argument, DX = its length (0: no more arguments);
;      SI, CX past it.
; Changes: CX, DX, SI, DI.
next_argument:
.blanks:
        jcxz    .start
        call    is_blank
        jne     .start
        inc     si
        dec     cx
        jmp     .blanks
.start:
        mov     di, si
.characters:
        jcxz    .end
        call    is_blank
        je      .end
        inc     si
        dec     cx
        jmp     .characters
.end:
        mov     dx, si
        sub     dx, di
        ret

; ---------------------------------------------------------------------------
; is_blank: tells whether a character separates arguments.
; In:  ES:SI = the character.
; Out: ZF set for a blank or a tab.
; Changes: flags.
is_blank:
        cmp     byte [es:si], ' '
        je      .done
        cmp     byte [es:si], TAB
.done:
        ret

; ---------------------------------------------------------------------------
; check_machine: asks the video BIOS whether this is a TARSIN computer and,
; only then, whether its adapter is the KALEIDO adapter.
; In:  nothing.
; Out: CF clear on a TARSIN with KALEIDO adapter, CF set otherwise.
; Changes: AX, BX (and whatever the video BIOS changes).
check_machine:
        mov     ax, VIDEO_QUERY_MACHINE
        xor     bx, bx
        int     VIDEO_BIOS
        cmp     bx, TARSIN_SIGNATURE
        jne     .not_tarsin
        mov     ax, VIDEO_QUERY_ADAPTER
        xor     bx, bx
        int     VIDEO_BIOS
        cmp     al, KALEIDO_ADAPTER     ; AH is not part of the answer
        jne     .not_tarsin
        clc
        ret
.not_tarsin:
        stc
        ret

; ---------------------------------------------------------------------------
; select_charset: tells the adapter which character set to show.  The
; adapter gives no answer worth checking.
; In:  AL = 'R' for ORLESK, 'S' for the standard set.
; Out: nothing.
; Changes: AX, BX (and whatever the video BIOS changes).
select_charset:
        mov     bx, CHARSET_ORLESK
        cmp     al, 'R'
        je      .call
        mov     bx, CHARSET_STANDARD
.call:
        mov     ax, VIDEO_SELECT_CHARSET
        int     VIDEO_BIOS
        ret

; ---------------------------------------------------------------------------
; Texts and data.

banner:
        db      " VESPRA (A.01.01) TS-5077-02 Copyright (C) 2026 the orvel kit authors", CR, LF
banner_length equ $ - banner

wrong_machine_message:
        db      "Error: VESPRA only valid for TARSIN with KALEIDO Video Adapter", BEL, CR, LF
wrong_machine_length equ $ - wrong_machine_message

usage_message:
        db      "Error: valid options are /R for ORLESK and /S for standard", BEL, CR, LF
usage_length equ $ - usage_message

option: db      0                       ; 'R' or 'S', once the command line is checked

        mz_header start, 256
