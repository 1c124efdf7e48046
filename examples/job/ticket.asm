; TICKET: the example application, a type A program for the handheld.
;
; A shop assistant scans bar codes; for each one TICKET looks the price up in
; the price list PRCS (PRICES.DAT), sends the PC a line with the code and the
; price, and waits for the PC's acknowledgement, whose beeps the protocol
; handler plays (two short high beeps for ESC "\" "+", four low ones for
; ESC "\" "-"). A code that is not in the list gets one long low beep and is
; sent with the mark "unknown" in place of its price. A message longer than
; CODE_MAX characters (a longer code, or two scans so close together that
; the bar-code handler delivers them as one message) is read to its end and
; refused whole, with the same beep: the PC gets the line
; "(code too long) unknown", never a piece of it. After SCAN_COUNT lines,
; or when a key is pressed while it waits for a scan, TICKET closes its
; handlers and returns status 0. A scan that arrives with a receive error (the
; bar-code handler gives it no beep) is dropped and the next one awaited; the
; ends of a message (74h, 75h) are how reads normally end. Any other status
; that is not 0 ends TICKET with that status, after it has closed what it
; opened.
;
; The handheld starts a type A program with a far call to offset 0 of the
; program; it returns its status in AL with a far return, keeping every other
; register. The program is written as a kit user would write their own:
;   - files are found by the system's directory search (find_file);
;   - the ports are set up through the set-up routines' program entries
;     (run_setup), whose values the handlers take at their open;
;   - every handler entry is called as the system calls it (call_entry): the
;     registers saved as a register frame with BP at it, DS the handler's
;     data segment, a far call, then every register reloaded from the frame
;     (where the handler writes its results) except AL, the status.

%include "handheld.inc"

SCAN_COUNT              equ     3       ; lines sent before the program ends
ACK_TICKS               equ     300     ; time-out for the PC's answer (3 s of 10 ms ticks)
NOT_FOUND_COUNTS        equ     10      ; tone counts of the not-found beep (200 ms)
CODE_MAX                equ     20      ; longest bar code read
REPLY_MAX               equ     32      ; longest answer from the PC kept
SETUP_ENTRY_WORD        equ     2       ; set-up header: offset of the program entry
CR                      equ     0Dh
LF                      equ     0Ah

; The price list PRICES.DAT: text records of 32 bytes, one a line, up to the
; first record that does not end with CR LF.
struc price_record
.code:          resb    13      ; the bar code, blanks after a shorter one
                resb    1       ; blank
.price:         resb    7       ; the price as the PC gets it, e.g. "   1.20"
                resb    1       ; blank
.name:          resb    8       ; for people; not sent
.line_end:      resb    2       ; CR LF
endstruc
PRICE_CODE_LENGTH       equ     price_record.price - 1 - price_record.code
PRICE_LENGTH            equ     price_record.name - 1 - price_record.price

; The program's data, in a block it allocates at its start and frees at its end.
struc ticket
.prices:        resw    1       ; paragraph of the price list
.serial_setup:  resw    1       ; paragraphs of the set-up routines
.barcode_setup: resw    1
.protocol_setup: resw   1
.handler:       resw    3       ; word 2 * port: code segment of the port's handler
.old_timeout:   resw    1       ; the system's time-out setting, put back at the end
.open_ports:    resb    1       ; bit n: the handler of port n is open
.lines:         resb    1       ; lines sent so far
.record:        resb    find_record_size
.code:          resb    CODE_MAX
.line:          resb    CODE_MAX + 1 + PRICE_LENGTH
.reply:         resb    REPLY_MAX
endstruc
TICKET_PARAS            equ     (ticket_size + 15) / 16

        section .text
;------------------------------------------------------------------------------
; start: the program, as the system starts it.
; In: nothing. Out: AL = 0, or the first error met (a system service's, a
; set-up routine's or a handler's). Changes: AX.
;------------------------------------------------------------------------------
start:
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        mov     ax, (SVC_ALLOCATE << 8) | OWNER_SYSTEM
        mov     bx, TICKET_PARAS
        int     SYSTEM_INT
        or      al, al
        jnz     .exit
        mov     ds, cx
        mov     byte [ticket.open_ports], 0
        mov     byte [ticket.lines], 0
        xor     ax, ax
        call    exchange_timeout
        mov     [ticket.old_timeout], ax
        call    find_files
        or      al, al
        jnz     .free
        call    set_up_ports
        or      al, al
        jnz     .free
        call    open_handlers
        or      al, al
        jnz     .close
        call    serve_scans
.close:
        call    close_handlers
.free:
        mov     dl, al
        mov     ax, [ticket.old_timeout]
        call    exchange_timeout
        mov     cx, ds
        mov     ah, SVC_FREE
        int     SYSTEM_INT
        or      dl, dl
        jz      .exit                   ; no error before: the free's result
        mov     al, dl
.exit:
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        retf

;------------------------------------------------------------------------------
; find_files: looks up every file of the files table and keeps its paragraph.
; In: DS = program data. Out: AL = 0, or the search error for the first file
; missing. Changes: AX, CX, SI, DI, flags.
;------------------------------------------------------------------------------
find_files:
        mov     si, files
.next:
        mov     ah, [cs:si + 5]
        call    find_file
        or      al, al
        jnz     .done
        mov     di, [cs:si + 6]
        mov     [di], cx
        add     si, 8
        cmp     si, files_end
        jb      .next
.done:
        ret

; The files, each as its name text (four letters and NUL), its type letter
; and where its paragraph is kept. The price list comes first: without it
; nothing else is worth doing.
files:
        db      'PRCS', 0, 'D'
        dw      ticket.prices
        db      'SSET', 0, 'A'
        dw      ticket.serial_setup
        db      'BSET', 0, 'A'
        dw      ticket.barcode_setup
        db      'PSET', 0, 'A'
        dw      ticket.protocol_setup
        db      'HNBC', 0, FILE_TYPE_HANDLER
        dw      ticket.handler + 2 * PORT_BARCODE
        db      'HNWN', 0, FILE_TYPE_HANDLER
        dw      ticket.handler + 2 * PORT_SERIAL
files_end:

;------------------------------------------------------------------------------
; find_file: the system's directory search for a file of one type: find
; first, then find next until the type letter matches.
; In: CS:SI = name text, AH = type letter, DS = program data.
; Out: AL = 0 and CX = the file's paragraph, or AL = the search error.
; Changes: AX, CX, flags.
;------------------------------------------------------------------------------
find_file:
        push    bx
        push    dx
        push    es
        push    cs
        pop     es
        mov     bx, si
        mov     dx, ticket.record
        mov     cl, ah
        mov     ah, SVC_FIND_FIRST
.search:
        int     SYSTEM_INT
        or      al, al
        jnz     .done
        mov     ah, SVC_FIND_NEXT
        cmp     [ticket.record + find_record.type], cl
        jne     .search
        mov     cx, [ticket.record + find_record.segment]
.done:
        pop     es
        pop     dx
        pop     bx
        ret

;------------------------------------------------------------------------------
; set_up_ports: stores the port parameters that the handlers take at their
; open, through the program entries of the set-up routines.
; In: DS = program data. Out: AL = 0, or the first set-up routine's error.
; Changes: AX, BX, SI, DI, flags.
;------------------------------------------------------------------------------
set_up_ports:
        mov     si, setups
.next:
        mov     di, [cs:si]
        mov     ax, [di]
        mov     bx, [cs:si + 2]
        call    run_setup
        or      al, al
        jnz     .done
        add     si, 4
        cmp     si, setups_end
        jb      .next
.done:
        ret

; Each set-up routine with its block.
setups:
        dw      ticket.serial_setup, serial_block
        dw      ticket.barcode_setup, barcode_block
        dw      ticket.protocol_setup, protocol_block
setups_end:

; Port set-up blocks: marker, rate code, parity mode, key mode, beep flag,
; terminator.
serial_block:                           ; fastest rate, bit 7 always 0, the wait
        db      PARAMS_VALID, 1, 0, 0, 1, CR ; for the PC not ended by a key;
                                        ; lines end with CR
barcode_block:                          ; a key ends the wait for a scan, a good
        db      PARAMS_VALID, 1, 0, 1, 1, 0 ; scan beeps once, no terminator
; Protocol set-up block: marker, protocol mode 1 (acknowledgements are
; delivered and beeped), port.
protocol_block:
        db      PARAMS_VALID, 1, PORT_SERIAL

;------------------------------------------------------------------------------
; run_setup: far-calls a set-up routine's program entry, whose offset is in
; the routine's header word 2.
; In: AX = the routine's paragraph, CS:BX = its set-up block.
; Out: AL = the routine's status. Changes: AX, flags.
;------------------------------------------------------------------------------
run_setup:
        push    bp
        push    es
        mov     es, ax
        push    ax                      ; the entry's segment
        push    word [es:SETUP_ENTRY_WORD] ; and its offset
        push    cs
        pop     es
        mov     bp, sp
        call    far [bp]
        add     sp, 4
        pop     es
        pop     bp
        ret

;------------------------------------------------------------------------------
; open_handlers: opens the bar-code handler on port 2, then the protocol
; handler on port 1, which opens the serial handler under it; notes each
; that opened.
; In: DS = program data. Out: AL = 0, or the first open's error.
; Changes: AX, BX, DI, ES, flags.
;------------------------------------------------------------------------------
open_handlers:
        mov     ax, PORT_BARCODE
        mov     di, ENTRY_OPEN
        call    call_entry
        or      al, al
        jnz     .done
        or      byte [ticket.open_ports], 1 << PORT_BARCODE
        push    cs
        pop     es
        mov     bx, protocol_open_text
        mov     ax, PORT_SERIAL
        mov     di, ENTRY_OPEN
        call    call_entry
        or      al, al
        jnz     .done
        or      byte [ticket.open_ports], 1 << PORT_SERIAL
.done:
        ret

; The protocol handler's open text: after ";" the file of the handler it
; works over.
protocol_open_text:
        db      'HNWN;HNSP', 0

;------------------------------------------------------------------------------
; close_handlers: closes every handler that open_handlers opened.
; In: AL = the program's status so far, DS = program data.
; Out: AL = that status, or when it is 0 the first close's error.
; Changes: AX, CL, DL, DI, flags.
;------------------------------------------------------------------------------
close_handlers:
        mov     dl, al
        mov     cl, PORT_SERIAL
.next:
        mov     al, 1
        shl     al, cl
        test    [ticket.open_ports], al
        jz      .following
        not     al
        and     [ticket.open_ports], al
        mov     al, cl
        mov     di, ENTRY_CLOSE
        call    call_entry
        or      dl, dl
        jnz     .following
        mov     dl, al
.following:
        inc     cl
        cmp     cl, PORT_BARCODE
        jbe     .next
        mov     al, dl
        ret

;------------------------------------------------------------------------------
; call_entry: calls entry DI of the handler of port AL as the system calls
; one: the registers saved as a register frame with BP at it, DS the
; handler's data segment (the one its open allocated for the port, which the
; port table keeps in word +5; not at open), a far call; then every register
; is reloaded from the frame, where the handler leaves its results, except
; AL, the entry's status.
; In: AL = port, DI = entry offset (ENTRY_...), AH, BX, CX, DX, ES as the
; entry takes them, DS = program data.
; Out: AL = the status; the other registers from the frame.
; Changes: AL and the registers the entry returns in the frame.
;------------------------------------------------------------------------------
call_entry:
        push    bp
        push    es
        push    ds
        push    di
        push    si
        push    dx
        push    cx
        push    bx
        push    ax
        mov     bp, sp                  ; the frame: BP+0 AX ... BP+0Eh ES
        mov     bl, al
        xor     bh, bh
        shl     bx, 1
        push    word [ticket.handler + bx] ; the entry as a far pointer at BP-4
        push    di
        cmp     di, ENTRY_OPEN
        je      .call
        mov     bx, SA_PORT_TABLE
        call    system_block
        mov     ah, port_entry_size
        mul     ah
        add     bx, ax
        mov     ds, [es:bx + port_entry.owner_seg]
        mov     ax, [bp + frame.ax]
        mov     es, [bp + frame.es]
.call:
        mov     bx, [bp + frame.bx]
        call    far [bp - 4]
        add     sp, 4
        mov     bp, sp
        mov     [bp + frame.ax], al
        pop     ax
        pop     bx
        pop     cx
        pop     dx
        pop     si
        pop     di
        pop     ds
        pop     es
        pop     bp
        ret

;------------------------------------------------------------------------------
; serve_scans: the shop: a scan, its price, a line to the PC and the PC's
; answer, until SCAN_COUNT lines are sent or a key ends the wait for a scan.
; In: DS = program data, the handlers open. Out: AL = 0, or the first
; handler error. Changes: AX, BX, CX, SI, DI, ES, flags.
;------------------------------------------------------------------------------
serve_scans:
        xor     al, al
        cmp     byte [ticket.lines], SCAN_COUNT
        jae     .done
        call    read_scan
        or      al, al
        jnz     .done
        jcxz    .done                   ; a key: the assistant has finished
        call    make_line
        jnc     .send
        call    beep_not_found
.send:
        call    send_line
        or      al, al
        jnz     .done
        inc     byte [ticket.lines]
        jmp     serve_scans
.done:
        ret

;------------------------------------------------------------------------------
; read_scan: waits, with no time-out, for a bar code that arrives whole. A
; scan with a receive error (a framing or parity fault, or too long for the
; handler), which the reader did not beep for, is dropped and the next one
; awaited. A code is taken only whole: from a read that ended the message
; (75h, or 74h at a terminator), or that took exactly CODE_MAX bytes with
; none left. A longer message is read to its end and refused as one code:
; the code becomes long_code_mark, which no record of the price list can
; match, so the PC gets one line "(code too long) unknown" for it.
; In: DS = program data. Out: AL = 0 and CX = the length of the code in
; ticket.code (0: a key ended the wait), or AL = the bar-code handler's
; error. Changes: AX, BX, CX, SI, DI, ES, flags.
;------------------------------------------------------------------------------
read_scan:
        xor     ax, ax
        call    exchange_timeout
.again:
        call    read_code
        or      al, al
        jnz     .ended
        call    bytes_waiting
        jcxz    .full                   ; exactly CODE_MAX: the whole code
.rest:
        call    read_code               ; the rest of a longer message
        or      al, al
        jnz     .rest_ended
        call    bytes_waiting
        jcxz    .refuse
        jmp     .rest
.rest_ended:
        call    message_end
        jc      .again
        jnz     .done
.refuse:
        push    cs
        pop     ds
        mov     si, long_code_mark
        mov     di, ticket.code
        mov     cx, LONG_CODE_MARK_LENGTH
        rep     movsb
        push    es
        pop     ds
        mov     cx, LONG_CODE_MARK_LENGTH
        jmp     short .taken
.full:
        mov     cx, CODE_MAX
        jmp     short .taken
.ended:
        call    message_end
        jc      .again
        jnz     .done
.taken:
        xor     al, al
.done:
        ret

; The code sent for a message longer than CODE_MAX, with the not-found mark.
long_code_mark:
        db      '(code too long)'
LONG_CODE_MARK_LENGTH   equ     $ - long_code_mark
        times -(LONG_CODE_MARK_LENGTH <= PRICE_CODE_LENGTH) db 0 ; never in the list
        times -(LONG_CODE_MARK_LENGTH > CODE_MAX) db 0

;------------------------------------------------------------------------------
; bytes_waiting: how much of the message the bar-code handler still holds
; (control subfunction 3). In: DS = program data. Out: CX = bytes waiting.
; Changes: AX, CX, DI, flags.
;------------------------------------------------------------------------------
bytes_waiting:
        mov     ax, (CTL_BYTES_WAITING << 8) | PORT_BARCODE
        mov     di, ENTRY_CONTROL
        jmp     call_entry

;------------------------------------------------------------------------------
; read_code: one read of the bar-code handler into ticket.code, up to
; CODE_MAX bytes. In: DS = program data.
; Out: AL = the handler's status, CX = bytes delivered, ES = DS.
; Changes: AX, BX, CX, DI, ES, flags.
;------------------------------------------------------------------------------
read_code:
        push    ds
        pop     es
        mov     bx, ticket.code
        mov     cx, CODE_MAX
        mov     ax, PORT_BARCODE
        mov     di, ENTRY_READ
        jmp     call_entry

;------------------------------------------------------------------------------
; message_end: what the status of a read that did not fill the buffer says.
; In: AL = the status (not 0).
; Out: CF set: a receive error, the scan is dropped; else ZF set: the
; message ended there (75h, 74h); else AL is an error that ends the program.
; Changes: flags.
;------------------------------------------------------------------------------
message_end:
        cmp     al, ST_END_OF_MESSAGE   ; the usual end: the code was shorter
        je      .done
        cmp     al, ST_TERMINATOR
        je      .done
        cmp     al, ST_RECEIVE_ERROR
        jb      .other
        cmp     al, ST_RECEIVE_ERROR + RX_ERROR_PARITY + RX_ERROR_OVERRUN + RX_ERROR_FRAMING
        ja      .other
        stc
        ret
.other:
        or      al, al                  ; ZF clear (AL is not 0), CF clear
.done:
        ret

;------------------------------------------------------------------------------
; make_line: the line for the PC: the code as scanned, a blank and its price
; from the price list, or the not-found mark when the list has no such code.
; In: CX = the code's length (1 to CODE_MAX), DS = program data.
; Out: the line in ticket.line, CX = its length; CF set when the code is not
; in the list. Changes: AX, CX, SI, DI, ES, flags.
;------------------------------------------------------------------------------
make_line:
        push    ds
        pop     es
        mov     si, ticket.code
        mov     di, ticket.line
        push    cx
        rep     movsb
        mov     al, ' '
        stosb
        pop     cx
        call    find_price
        pushf
        push    ds
        jc      .mark
        mov     ds, [ticket.prices]
        add     si, price_record.price
        jmp     short .copy
.mark:
        push    cs
        pop     ds
        mov     si, not_found_mark
.copy:
        mov     cx, PRICE_LENGTH
        rep     movsb
        pop     ds
        mov     cx, di
        sub     cx, ticket.line
        popf
        ret

not_found_mark:
        db      'unknown'
        times -(($ - not_found_mark) <> PRICE_LENGTH) db 0

;------------------------------------------------------------------------------
; find_price: looks the scanned code up in the price list, record by record.
; A record matches when its code field starts with the scanned code and is
; blank after it.
; In: CX = the code's length (1 to CODE_MAX) in ticket.code, DS = program data.
; Out: CF clear and SI = the record's offset in the price list, or CF set.
; Changes: AX, SI, flags.
;------------------------------------------------------------------------------
find_price:
        cmp     cx, PRICE_CODE_LENGTH
        ja      .none
        push    bx
        push    cx
        push    dx
        push    di
        push    es
        mov     es, [ticket.prices]
        mov     dx, cx
        xor     bx, bx
.record:
        cmp     word [es:bx + price_record.line_end], CR | (LF << 8)
        jne     .end
        mov     si, ticket.code
        mov     di, bx
        mov     cx, dx
        repe    cmpsb
        jne     .following
        mov     cx, PRICE_CODE_LENGTH
        sub     cx, dx
        mov     al, ' '
        repe    scasb
        je      .found
.following:
        add     bx, price_record_size
        jnz     .record                 ; the segment's end ends the list too
.end:
        stc
        jmp     short .back
.found:
        mov     si, bx
        clc
.back:
        pop     es
        pop     di
        pop     dx
        pop     cx
        pop     bx
        ret
.none:
        stc
        ret

;------------------------------------------------------------------------------
; send_line: sends the line to the PC through the protocol handler, which
; appends the serial port's terminator, then reads the PC's answer. When the
; answer is an acknowledgement the protocol handler beeps it as it is taken;
; the program itself goes on either way.
; In: the line in ticket.line, CX = its length, DS = program data.
; Out: AL = 0, or the protocol handler's error (C8h: no answer in time).
; Changes: AX, BX, CX, DI, ES, flags.
;------------------------------------------------------------------------------
send_line:
        mov     ax, ACK_TICKS
        call    exchange_timeout
        push    ds
        pop     es
        mov     bx, ticket.line
        mov     ax, PORT_SERIAL
        mov     di, ENTRY_WRITE
        call    call_entry
        or      al, al
        jnz     .done
        mov     bx, ticket.reply
        mov     cx, REPLY_MAX
        mov     ax, PORT_SERIAL
        mov     di, ENTRY_READ
        call    call_entry
        cmp     al, ST_TERMINATOR       ; the answer's CR
        je      .answered
        cmp     al, ST_END_OF_MESSAGE   ; an answer without one
        jne     .done
.answered:
        xor     al, al
.done:
        ret

;------------------------------------------------------------------------------
; beep_not_found: one long beep of tone 2, unlike the acknowledgements'
; short ones. It waits for a tone still sounding first, and for its own to
; end, so that the acknowledgement's beeps that follow are not cut short.
; In: nothing. Out: nothing. Changes: AX, flags.
;------------------------------------------------------------------------------
beep_not_found:
        push    bx
        push    es
        mov     bx, SA_TIMER
        call    system_block
.quiet:
        mov     ax, [es:bx + TIMER_TONE_1]
        or      ax, [es:bx + TIMER_TONE_2]
        jnz     .quiet
        mov     word [es:bx + TIMER_TONE_2], NOT_FOUND_COUNTS
.sounding:
        cmp     word [es:bx + TIMER_TONE_2], 0
        jne     .sounding
        pop     es
        pop     bx
        ret

;------------------------------------------------------------------------------
; exchange_timeout: sets the time-out that the handlers arm for each wait.
; In: AX = ticks (0: none). Out: AX = the setting before. Changes: AX.
;------------------------------------------------------------------------------
exchange_timeout:
        push    bx
        push    es
        mov     bx, SA_TIMER
        call    system_block
        xchg    ax, [es:bx + TIMER_TIMEOUT_SETTING]
        pop     es
        pop     bx
        ret

;------------------------------------------------------------------------------
; system_block: addresses a block of the system data segment.
; In: BX = the system-area word that holds the block's offset (SA_TIMER ...).
; Out: ES:BX = the block. Changes: BX, ES.
;------------------------------------------------------------------------------
system_block:
        push    ax
        mov     ax, SYSTEM_AREA_SEG
        mov     es, ax
        mov     bx, [es:bx]
        mov     es, [es:SA_DATA_SEG]
        pop     ax
        ret

        mz_header start, 0
