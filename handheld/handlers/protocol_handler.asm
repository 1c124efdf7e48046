; protocol_handler.asm - protocol-handler ("WN"): escape sequences in the
; data written and acknowledgement messages in the data read, on top of the
; serial handler (port 1, file "HNSP") or the bar-code handler (port 2,
; "HNBC"). It opens the lower handler itself, reaches it only through its
; entry table and the port-table entry of the port, and passes the entries
; it adds nothing to straight down.

%include "handheld.inc"
%include "protocol_data.inc"

; LOWER entry: call an entry of the lower handler (see call_lower); the
; entry offset follows the call.
%macro LOWER 1
        call    call_lower
        dw      %1
%endmacro

; PASS_DOWN entry: an entry of the lower handler with the caller's
; registers; only the lower status comes back to the caller.
%macro PASS_DOWN 1
        call    frame_registers
        LOWER   %1
        retf
%endmacro

        IMAGE_BEGIN
        HANDLER_HEADER 'WN', wn_open, wn_close, wn_read, wn_write, wn_restart, \
                wn_flush, wn_entry_6, wn_control, wn_entry_8, wn_entry_9

; The lower handlers' file names, port 1 first.
lower_names:
        db      'HNSP', 'HNBC'

; --------------------------------------------------------------------------
; wn_open: open the protocol handler and, through it, the lower handler.
; In: AL = port, ES:BX = open text: anything, ";", blanks, the name text of
; the lower handler's file. BP = the caller's frame.
; Out: AL = status; frame BX = the name text once it is found; the frame's
; other registers are left as they are. Changes: every register but BP.
wn_open:
        mov     dl, al
        mov     al, ST_INVALID
        cmp     dl, PORT_SERIAL
        jb      .done
        cmp     dl, PORT_BARCODE
        ja      .done
        call    find_name_text
        jc      .done
        mov     [bp+frame.bx], bx
        call    find_lower_file
        jc      .done
        ; The parameter block first, then the data segment.
        mov     bl, dl
        xor     bh, bh
        shl     bx, 1
        call    ensure_port_params
        or      al, al
        jnz     .done
        mov     si, es
        mov     ah, SVC_ALLOCATE
        mov     al, dl
        mov     bx, PROTOCOL_DATA_PARAS
        int     SYSTEM_INT
        or      al, al
        jnz     .done
        mov     es, si
        mov     al, [es:port_params.proto_marker]
        cmp     al, PARAMS_VALID
        je      .marked
        cmp     al, PARAMS_NEW
        mov     al, ST_INVALID
        jne     .done
        mov     byte [es:port_params.proto_marker], PARAMS_VALID
        mov     byte [es:port_params.proto_mode], DEFAULT_PROTO_MODE
.marked:
        mov     ds, cx
        mov     al, [es:port_params.proto_mode]
        mov     [protocol_data.mode], al
        mov     [protocol_data.port], dl
        xor     ax, ax
        mov     [protocol_data.lower_seg], ax
        mov     [protocol_data.beep], al
        mov     word [protocol_data.state], STATE_IDLE
        mov     [protocol_data.number], al
        mov     [protocol_data.letter], al
        mov     [protocol_data.delay], ax
        mov     [protocol_data.terminator], al
        call    open_lower
.done:
        retf

%include "mechanics.inc"
%include "port_params.inc"

; --------------------------------------------------------------------------
; open_lower: open the lower handler of this handler's port and take its
; good-message beep over. The port-table entry points at the lower handler
; only while it is open: a lower open that fails sets words +8 and +0Ah to 0.
; In: DS = data segment (port stored), BP = the caller's frame, frame ES:BX
; = the name text. Out: AL = status. Changes: every register but BP and DS.
open_lower:
        call    port_entry_of
        mov     al, ST_NOT_PRESENT
        test    byte [es:bx+port_entry.flags], PORT_PRESENT
        jz      .done
        mov     dl, [protocol_data.port]
        mov     es, [bp+frame.es]
        mov     bx, [bp+frame.bx]
        call    find_lower_file
        jc      .done
        mov     si, ax
        call    port_entry_of
        mov     [es:bx+port_entry.lower_code], si
        ; The lower open's allocation records its data segment in word +5;
        ; that word goes back to this handler's segment afterwards.
        push    word [es:bx+port_entry.owner_seg]
        call    frame_registers
        LOWER   ENTRY_OPEN
        mov     dx, cx
        call    port_entry_of
        mov     cx, [es:bx+port_entry.owner_seg]
        mov     [es:bx+port_entry.lower_data], cx
        pop     word [es:bx+port_entry.owner_seg]
        or      al, al
        jnz     .failed
        mov     [protocol_data.lower_seg], dx
        mov     es, dx
        mov     ah, [es:port_handler_data.params+port_params.beep]
        and     ah, BEEP_EACH_MESSAGE
        mov     [protocol_data.beep], ah
        mov     byte [es:port_handler_data.params+port_params.beep], 0
        jmp     short .done
.failed:
        xor     cx, cx
        mov     [es:bx+port_entry.lower_code], cx
        mov     [es:bx+port_entry.lower_data], cx
.done:
        ret

; --------------------------------------------------------------------------
; find_name_text: the name text of an open text: the first character that
; is not a blank after the first ";". At most OPEN_TEXT_LIMIT characters are
; read; a NUL before the ";" ends the text.
; In: ES:BX = open text. Out: CF clear and BX = the name text; or CF set and
; AL = ST_INVALID. Changes: AL, BX, CX, flags.
find_name_text:
        mov     cx, OPEN_TEXT_LIMIT
.semicolon:
        mov     al, [es:bx]
        or      al, al
        jz      .invalid
        inc     bx
        cmp     al, ';'
        je      .blank
        loop    .semicolon
        jmp     short .invalid
.blank:
        dec     cx
        jz      .invalid
        cmp     byte [es:bx], ' '
        jne     .found
        inc     bx
        jmp     short .blank
.found:
        clc
        ret
.invalid:
        mov     al, ST_INVALID
        stc
        ret

; --------------------------------------------------------------------------
; find_lower_file: the first type H file that the name text matches, which
; must be the lower handler of the port.
; In: ES:BX = name text, DL = port. Out: CF clear and AX = the file's
; paragraph address; or CF set and AL = the search service's error, or
; ST_INVALID for a file of another name. Changes: AX, flags.
find_lower_file:
        push    bx
        push    cx
        push    dx
        push    si
        push    ds
        mov     cl, dl
        sub     sp, find_record_size
        mov     dx, sp
        mov     si, sp
        push    ss
        pop     ds
        mov     ah, SVC_FIND_FIRST
.search:
        int     SYSTEM_INT
        or      al, al
        jnz     .failed
        cmp     byte [si+find_record.type], FILE_TYPE_HANDLER
        je      .found
        mov     ah, SVC_FIND_NEXT
        jmp     short .search
.found:
        mov     bl, cl
        xor     bh, bh
        shl     bx, 1
        shl     bx, 1
        mov     ax, [cs:bx+lower_names-4]
        cmp     [si+find_record.name], ax
        jne     .wrong
        mov     ax, [cs:bx+lower_names-2]
        cmp     [si+find_record.name+2], ax
        jne     .wrong
        mov     ax, [si+find_record.segment]
        clc
        jmp     short .done
.wrong:
        mov     al, ST_INVALID
.failed:
        stc
.done:
        lea     sp, [si+find_record_size]
        pop     ds
        pop     si
        pop     dx
        pop     cx
        pop     bx
        ret

; --------------------------------------------------------------------------
; wn_close: close the lower handler and free the data segment.
; Out: AL = the lower status if it is not 0, else the free service's.
; Changes: every register but BP.
wn_close:
        call    frame_registers
        LOWER   ENTRY_CLOSE
        mov     dl, al
        call    port_entry_of
        xor     cx, cx
        mov     [es:bx+port_entry.lower_code], cx
        mov     [es:bx+port_entry.lower_data], cx
        mov     ah, SVC_FREE
        mov     cx, ds
        int     SYSTEM_INT
        or      dl, dl
        jz      .done
        mov     al, dl
.done:
        retf

; --------------------------------------------------------------------------
; Entries passed down. Out: AL = the lower status.
wn_restart:
        PASS_DOWN ENTRY_RESTART
wn_flush:
        PASS_DOWN ENTRY_FLUSH
wn_control:
        PASS_DOWN ENTRY_CONTROL
wn_entry_8:
        PASS_DOWN ENTRY_8
wn_entry_9:
        PASS_DOWN ENTRY_9

wn_entry_6:
        mov     al, ST_OK
        retf

; --------------------------------------------------------------------------
; frame_registers: load the registers from a register frame (the caller's,
; or the lower handler's). In: BP = frame. Out: AX, BX, CX, DX, SI, DI, ES
; as in the frame.
frame_registers:
        mov     ax, [bp+frame.ax]
        mov     bx, [bp+frame.bx]
        mov     cx, [bp+frame.cx]
        mov     dx, [bp+frame.dx]
        mov     si, [bp+frame.si]
        mov     di, [bp+frame.di]
        mov     es, [bp+frame.es]
        ret

; --------------------------------------------------------------------------
; call_lower: call an entry of the lower handler as the system calls one:
; the registers saved as a register frame of its own with AL = the port and
; DS = the lower data segment (port-table word +0Ah), BP at it, a far call
; into the code segment of word +8; afterwards every register is reloaded
; from that frame except AL.
; In: the word after the call = entry offset (skipped on return); AH, BX, CX, DX, SI, DI, ES
; = the registers for the lower handler; DS = this handler's data segment.
; Out: AL = the lower status; AH, BX, CX, DX, SI, DI, ES from the lower
; frame. DS and BP are kept. Changes: flags.
call_lower:
        push    bp
        push    ds
        push    es
        push    ds                      ; frame DS, set below
        push    di
        push    si
        push    dx
        push    cx
        push    bx
        push    ax
        mov     bp, sp
        mov     al, [protocol_data.port]
        mov     [bp+frame.ax], al
        call    port_entry_of
        mov     ax, [es:bx+port_entry.lower_data]
        mov     [bp+frame.ds], ax
        push    word [es:bx+port_entry.lower_code]
        mov     si, [bp+frame_size+4]   ; the return address, above DS and BP
        push    word [cs:si]
        add     word [bp+frame_size+4], 2
        call    frame_registers
        mov     ds, [bp+frame.ds]
        call    far [bp-4]
        ; The entry returns with the stack as it found it.
        mov     bp, sp
        add     bp, 4
        mov     [bp+frame.ax], al
        call    frame_registers
        lea     sp, [bp+frame_size]
        pop     ds
        pop     bp
        ret

; --------------------------------------------------------------------------
; port_entry_of: the port-table entry of this handler's port.
; In: DS = data segment. Out: ES:BX = the entry. Changes: BX, ES, flags.
port_entry_of:
        push    ax
        mov     bx, SA_PORT_TABLE
        call    system_block
        mov     al, [protocol_data.port]
        mov     ah, port_entry_size
        mul     ah
        add     bx, ax
        pop     ax
        ret

; --------------------------------------------------------------------------
; wn_read: read through the lower handler into the read buffer; swallow
; acknowledgement messages in protocol mode 0, note them for the beep in
; mode 1; copy what came to the caller.
; In: frame ES:BX = buffer, frame CX = count, frame AH as for the lower read.
; Out: AL = the lower status; frame CX = bytes delivered, never more than
; the count or the read buffer. Changes: every register but BP.
wn_read:
        call    frame_registers
        push    ds
        pop     es
        mov     bx, protocol_data.buffer
        LOWER   ENTRY_READ
        mov     dl, al
        mov     es, [protocol_data.lower_seg]
        test    byte [es:port_handler_data.params+port_params.key_mode], KEY_MODE_KEY_ENDED
        jnz     .deliver
        cmp     cx, 3
        jb      .deliver
        cmp     word [es:port_handler_data.buffer], ACK_START
        jne     .deliver
        cmp     byte [protocol_data.mode], 0
        jne     .acknowledgement
        mov     ah, CTL_DISCARD
        LOWER   ENTRY_CONTROL
        or      al, al
        jz      wn_read
        xor     cx, cx
        mov     dl, al
        jmp     short .deliver
.acknowledgement:
        mov     ah, BEEP_ACK
        mov     al, [es:port_handler_data.buffer+2]
        cmp     al, ACK_NEGATIVE
        jne     .positive
        or      ah, BEEP_ACK_NEGATIVE
.positive:
        cmp     al, ACK_POSITIVE
        jne     .note
        or      ah, BEEP_ACK_POSITIVE
.note:
        or      [protocol_data.beep], ah
.deliver:
        cmp     cx, [bp+frame.cx]
        jbe     .in_count
        mov     cx, [bp+frame.cx]
.in_count:
        cmp     cx, MESSAGE_MAX
        jbe     .copy
        mov     cx, MESSAGE_MAX
.copy:
        mov     [bp+frame.cx], cx
        mov     si, protocol_data.buffer
        mov     es, [bp+frame.es]
        mov     di, [bp+frame.bx]
        cld
        rep     movsb
        ; The beep waits until the application has taken the whole message.
        cmp     word [bp+frame.cx], 0
        je      .done
        mov     es, [protocol_data.lower_seg]
        mov     ax, [es:port_handler_data.read_index]
        cmp     ax, [es:port_handler_data.write_index]
        jne     .done
        cmp     dl, ST_OK
        je      .beep
        cmp     dl, ST_TERMINATOR
        je      .beep
        cmp     dl, ST_END_OF_MESSAGE
        jne     .done
.beep:
        call    acknowledgement_beep
.done:
        mov     al, dl
        retf

; --------------------------------------------------------------------------
; acknowledgement_beep: the beep pattern that the first set beep flag picks,
; from "no beep" down to "beep after each message"; then every flag but the
; latter is cleared. Changes: AX, BX, CX, flags.
acknowledgement_beep:
        sti                             ; the clock tick counts the tones down
        mov     al, [protocol_data.beep]
        test    al, BEEP_NO_ACK
        jnz     .clear
        mov     bx, TIMER_TONE_2
        mov     cx, 4
        test    al, BEEP_ACK_NEGATIVE
        jnz     .play
        mov     bx, TIMER_TONE_1
        mov     cx, 2
        test    al, BEEP_ACK_POSITIVE
        jnz     .play
        mov     cx, 4
        test    al, BEEP_ACK
        jnz     .play
        mov     cx, 1
        test    al, BEEP_EACH_MESSAGE
        jz      .clear
.play:
        call    play_beeps
.clear:
        and     byte [protocol_data.beep], BEEP_EACH_MESSAGE
        ret

; --------------------------------------------------------------------------
; play_beeps: beeps of one tone, each started on a clock tick and waited
; for, with a pause between them. A beep is not started while tone 1 still
; has two counts or more to run; a tone 2 of three counts or more ends the
; pattern.
; In: BX = TIMER_TONE_1 or TIMER_TONE_2, CX = beeps (1 or more).
; Changes: AX, CX, flags.
play_beeps:
        push    dx
        push    es
        mov     dx, bx
.beep:
        mov     bx, SA_TIMER
        call    system_block
        cmp     word [es:bx+TIMER_TONE_1], BEEP_TICKS
        jae     .wait
        cmp     word [es:bx+TIMER_TONE_2], 3
        jae     .done
        mov     bx, dx
        mov     ax, BEEP_TICKS
        call    tone_on_tick
.wait:
        call    beep_wait
        dec     cx
        jz      .done
        push    cx
        LOOP_WAIT BEEP_GAP_PASSES
        pop     cx
        jmp     short .beep
.done:
        mov     bx, dx
        pop     es
        pop     dx
        ret

; --------------------------------------------------------------------------
; wn_write: run every byte through the escape state machine and pass it
; down one at a time (on port 2 only the bytes that leave the machine
; idle); run the action a byte chooses. The lower handler's terminator is
; held back until the last byte, so that it follows the whole write.
; In: frame ES:BX = bytes, frame CX = count.
; Out: AL = status; frame CX = bytes counted. Bytes that end a refused
; sequence are replaced by 00h in the caller's buffer.
; Changes: every register but BP.
wn_write:
        mov     es, [protocol_data.lower_seg]
        mov     al, 0
        xchg    al, [es:port_handler_data.params+port_params.terminator]
        mov     [protocol_data.terminator], al
        xor     si, si                  ; bytes counted
        xor     di, di                  ; index of the byte
.byte:
        mov     al, ST_OK
        cmp     di, [bp+frame.cx]
        jae     .finish
        mov     ax, di
        inc     ax
        cmp     ax, [bp+frame.cx]
        jne     .machine
        call    give_terminator_back
.machine:
        mov     es, [bp+frame.es]
        mov     bx, [bp+frame.bx]
        add     bx, di
        push    si
        push    di
        push    bx
        call    escape_machine
        pop     bx
        mov     cx, 1
        cmp     word [protocol_data.state], STATE_IDLE
        je      .pass
        cmp     byte [protocol_data.port], PORT_SERIAL
        jne     .action
.pass:
        mov     ah, [bp+frame.ax+1]
        mov     es, [bp+frame.es]
        mov     dx, [bp+frame.dx]
        LOWER   ENTRY_WRITE
        or      al, al
        jnz     .count
.action:
        push    cx
        call    run_action
        pop     cx
.count:
        pop     di
        pop     si
        add     si, cx
        or      al, al
        jnz     .finish
        inc     di
        jmp     short .byte
.finish:
        mov     [bp+frame.cx], si
        mov     dl, al
        call    give_terminator_back
        mov     al, dl
        retf

; --------------------------------------------------------------------------
; give_terminator_back: the lower handler's terminator copy := the one held
; back. Changes: AL, ES.
give_terminator_back:
        mov     es, [protocol_data.lower_seg]
        mov     al, [protocol_data.terminator]
        mov     [es:port_handler_data.params+port_params.terminator], al
        ret

; --------------------------------------------------------------------------
; escape_machine: the escape state machine on one written byte.
; Sequences: ESC "E" (a short delay); ESC "-y" followed by numbers, each
; ended by a letter: "p"/"P" set the port's rate and parity, "z"/"Z" delay,
; "s"/"S" ask for a reply; after a lower-case letter another number may
; follow. A number above NUMBER_LIMIT drops the sequence; ESC anywhere
; starts a new one.
; In: ES:BX = the byte, in the caller's buffer. Out: state, number, letter,
; delay and beep flags updated; the byte replaced by 00h where a sequence
; is refused. Changes: AX, BX, CX, DX, SI, DI, ES, flags.
escape_machine:
        mov     al, [es:bx]
        mov     dx, STATE_ESCAPE
        cmp     al, ESC
        je      .set
        mov     cx, [protocol_data.state]
        cmp     cx, STATE_ESCAPE
        je      .escape
        cmp     cx, STATE_DASH
        je      .dash
        cmp     cx, STATE_PARAMETER
        je      .parameter
        ret
.escape:
        mov     dx, STATE_DASH
        cmp     al, '-'
        je      .set
        cmp     al, 'E'
        jne     .idle
        mov     cx, DELAY_SHORT
        jmp     .delay
.dash:
        cmp     al, 'y'
        jne     .idle
        xor     ax, ax
        mov     [protocol_data.number], al
        mov     [protocol_data.letter], al
        mov     dx, STATE_PARAMETER
        jmp     short .set
.idle:
        mov     dx, STATE_IDLE
.set:
        mov     [protocol_data.state], dx
        ret
.parameter:
        cmp     al, '0'
        jb      .letter
        cmp     al, '9'
        ja      .letter
        sub     al, '0'
        mov     cl, al
        mov     byte [protocol_data.letter], DIGIT_SEEN
        mov     al, 10
        mul     byte [protocol_data.number]
        add     al, cl
        adc     ah, 0
        or      ah, ah
        jnz     .idle
        mov     [protocol_data.number], al
        ret
.letter:
        cmp     byte [protocol_data.letter], 0
        je      .idle
        mov     [protocol_data.letter], al
        mov     ah, al
        or      ah, 20h
        cmp     ah, 'p'
        je      .set_port
        cmp     ah, 's'
        je      .reply
        cmp     ah, 'z'
        jne     .other
        mov     cx, DELAY_SHORT
        cmp     byte [protocol_data.number], 1
        je      .number_delay
        mov     cx, DELAY_LONG
        cmp     byte [protocol_data.number], 5
        je      .number_delay
.other:
        mov     byte [protocol_data.number], 0
        cmp     al, 'a'
        jb      .idle
        cmp     al, 'z'
        ja      .idle
        ret
.set_port:
        mov     ah, [protocol_data.number]
        and     ah, 7
        cmp     ah, 7
        jne     .set_port_state
        mov     byte [es:bx], 0
.set_port_state:
        mov     dx, STATE_SET_PORT
        jmp     short .set
.number_delay:
        mov     byte [protocol_data.number], 0
.delay:
        mov     [protocol_data.delay], cx
        mov     dx, STATE_DELAY
        jmp     .set
.reply:
        mov     dx, STATE_PARAMETER
        cmp     al, 's'
        je      .reply_state
        mov     dx, STATE_IDLE
.reply_state:
        mov     [protocol_data.state], dx
        xor     ah, ah
        xchg    ah, [protocol_data.number]
        cmp     byte [protocol_data.port], PORT_SERIAL
        jne     .done
        cmp     ah, 128
        jae     .done
        cmp     ah, 0
        je      .reject
        cmp     ah, 4
        je      .reject
        cmp     ah, 7
        jae     .reject
        or      byte [protocol_data.beep], BEEP_NO_ACK
        mov     ah, CTL_REPLY_MODE
        LOWER   ENTRY_CONTROL
.done:
        ret
.reject:
        mov     byte [es:bx], 0
        mov     dx, STATE_REJECT
        jmp     .set

; --------------------------------------------------------------------------
; run_action: the action that the state names, if it names one; each sets
; the next state. After the reject action the machine starts again from
; idle, so that the next sequence is seen.
; Out: AL = result, ST_OK when the state names no action.
; Changes: AX, BX, CX, DX, SI, DI, ES, flags.
run_action:
        mov     ax, [protocol_data.state]
        cmp     ax, STATE_SET_PORT
        je      set_port_action
        cmp     ax, STATE_DELAY
        je      delay_action
        cmp     ax, STATE_REJECT
        mov     al, ST_OK
        jne     .done
        mov     word [protocol_data.state], STATE_IDLE
        mov     al, ST_INVALID
.done:
        ret

; --------------------------------------------------------------------------
; set_port_action: rate code 7 - (n AND 7) and parity mode (n >> 4) AND 3
; set in the lower handler's parameters; n AND 7 = 7 is refused. Next
; state: parameter after "p", idle after "P".
; Out: AL = result. Changes: AX, BX, CX, DX, SI, DI, ES, flags.
set_port_action:
        mov     ax, STATE_IDLE
        cmp     byte [protocol_data.letter], 'p'
        jne     .next
        mov     ax, STATE_PARAMETER
.next:
        mov     [protocol_data.state], ax
        mov     ah, CTL_GET_PARAMS
        LOWER   ENTRY_CONTROL
        or      al, al
        jnz     .done
        push    ds
        mov     si, dx
        push    es
        push    ds
        pop     es
        pop     ds
        mov     di, protocol_data.buffer
        mov     cx, 8
        cld
        rep     movsb
        pop     ds
        mov     al, [protocol_data.number]
        and     al, 7
        mov     ah, MAX_RATE_CODE
        sub     ah, al
        mov     al, ST_INVALID
        jz      .done
        mov     [protocol_data.buffer+port_params.rate], ah
        mov     al, [protocol_data.number]
        mov     cl, 4
        shr     al, cl
        and     al, MAX_PARITY_MODE
        mov     [protocol_data.buffer+port_params.parity], al
        push    ds
        pop     es
        mov     dx, protocol_data.buffer
        mov     ah, CTL_SET_PARAMS
        LOWER   ENTRY_CONTROL
.done:
        mov     byte [protocol_data.number], 0
        ret

; --------------------------------------------------------------------------
; delay_action: wait the pending delay, in periods of the timer counting
; from 0, polled with the enables of DELAY_IRQ_OFF held off. Next
; state: parameter after a long delay chosen by "z", else idle.
; Out: AL = ST_OK. Changes: AX, CX, DX, flags.
delay_action:
        mov     ax, STATE_IDLE
        cmp     word [protocol_data.delay], DELAY_LONG
        jne     .next
        cmp     byte [protocol_data.letter], 'z'
        jne     .next
        mov     ax, STATE_PARAMETER
.next:
        mov     [protocol_data.state], ax
        xor     ax, ax
        out     PORT_TIMER_CONTROL, al
        out     PORT_TIMER_COUNT, ax
        mov     al, 1
        out     PORT_TIMER_CONTROL, al
        mov     dl, PORT_IRQ
        call    shadow_read
        push    ax
        SHADOW_CLEAR PORT_IRQ, DELAY_IRQ_OFF
        mov     cx, [protocol_data.delay]
.period:
        mov     al, ~IRQ_GAP & 0FFh
        out     PORT_IRQ_CLEAR, al
.wait:
        in      al, PORT_IRQ
        test    al, IRQ_GAP
        jz      .wait
        loop    .period
        pop     ax
        mov     ah, al
        mov     al, 0
        call    shadow_update
        xor     al, al
        out     PORT_TIMER_CONTROL, al
        ret

        NOTICE

        IMAGE_END
