; serial_handler.asm - serial-handler ("SP", port 1): message-oriented reads
; and writes on the serial port's 8251 USART. Characters are 7 bits with a
; parity bit in bit 7 that the handler makes and checks itself; the USART
; always runs with 8 data bits, no parity and 2 stop bits. Reception is
; interrupt-driven (vector 53h) and a message ends when the line stays silent
; for one period of the gap timer; sending polls the USART, with XON/XOFF
; flow control while a write runs.

%include "handheld.inc"

%define HANDLER_PORT 1                 ; port_handler.inc: the serial port

; Busy-wait pass counts: the port's timing depends on them.
PROGRAM_WAIT            equ     1C20h   ; before the port is programmed
LINE_DROP_WAIT          equ     0E10h   ; after each of the two closing commands
AFTER_WRITE_WAIT        equ     10F4h   ; bare LOOP passes before the terminator
TX_READY_INNER          equ     26      ; passes of each outer pass
TX_READY_OUTER          equ     3       ; shifted left by the rate code

        IMAGE_BEGIN
        HANDLER_HEADER 'SP', serial_open, serial_close, port_read, serial_write, serial_restart, \
                       port_flush, port_entry_none, port_control, port_entry_none, port_entry_none
        NOTICE
        ASSERT_OFFSET 4Ah
        SYSTEM_FILE_NAME

; --------------------------------------------------------------------------
; serial_open: entry 0. Port 1 only; the port parameter block made or
; checked, the handler data segment allocated and filled, vector 53h taken,
; the port programmed. A failure leaves what it allocated (and, once taken,
; the vector) in place.
; In: AL = port. Out: AL = status; frame CX = handler data segment once the
; port has been programmed (also when that gave 65h).
serial_open:
        call    open_data_segment
        jc      .done
        call    take_vector
        mov     byte [port_handler_data.reply_mode], 0
        mov     byte [port_handler_data.flow], 0
        call    program_port
        mov     [bp+frame.cx], ds
.done:
        retf

%include "port_handler.inc"

; --------------------------------------------------------------------------
; serial_close: entry 1. Vector 53h given back, the transmitter allowed to
; finish, the USART's lines dropped, serial power off, the data segment freed.
; Out: AL = the free service's error, else the transmitter-ready result.
serial_close:
        call    give_back_vector
        call    transmitter_ready_wait
        push    ax
        mov     al, USART_LINES_ONLY
        out     PORT_USART_CONTROL, al
        BUSY_WAIT LINE_DROP_WAIT
        mov     al, 0
        out     PORT_USART_CONTROL, al
        BUSY_WAIT LINE_DROP_WAIT
        SHADOW_CLEAR PORT_PERIPHERAL, PERIPH_SERIAL_ON
        call    free_data_segment
        pop     bx
        or      al, al
        jnz     .done
        mov     al, bl
.done:
        retf

; --------------------------------------------------------------------------
; serial_restart: entry 4. Vector 53h set again, the buffer emptied, the port
; programmed. Out: AL = the programming's result.
serial_restart:
        call    restart_reception
        call    program_port
        retf

; --------------------------------------------------------------------------
; serial_write: entry 3. Sends the bytes with the parity bit of the
; parameter copy, holding on XOFF until XON while the write runs; then the
; terminator, when one is set and every byte went out. In reply mode (set by
; control 80h for this one write) it first waits for a silent line and
; afterwards receives one message, which the next read hands out.
; In: frame ES:BX = bytes, frame CX = count. Out: frame CX = bytes sent,
; AL = status.
serial_write:
        call    begin_transfer
        or      byte [port_handler_data.flow], FLOW_WRITING
        ; Port 00h is kept before the count is looked at: the finish puts it
        ; back from there, also after a write of nothing.
        call    save_irq
        cmp     word [bp+frame.cx], 0
        je      .finish
        ; Every enable but the gap timer and the serial port itself (which
        ; comes on once the line is ready), and but the bar-code edge: the
        ; bar-code handler, when it is open, takes an edge outside its own
        ; read as the start of a character and would store it through the
        ; parameter block's segment in place of its buffer.
        cli
        SHADOW_SET PORT_IRQ, ~(IRQ_GAP | IRQ_SERIAL | IRQ_BARCODE) & 0FFh
        sti
        cmp     byte [port_handler_data.reply_mode], 0
        je      .listen
        call    arm_timeout
        call    quiet_line_wait
        call    empty_buffer
        call    disarm_timeout
        or      al, al
        jz      .send
        call    event_routine_on_76
        mov     [port_handler_data.status], al
        jmp     short .finish
.listen:
        cli
        in      al, PORT_USART_DATA
        mov     al, USART_COMMAND
        out     PORT_USART_CONTROL, al
        mov     al, ~IRQ_SERIAL & 0FFh
        out     PORT_IRQ_CLEAR, al
        in      al, PORT_IRQ_CLEAR
        SHADOW_SET PORT_IRQ, IRQ_SERIAL
        sti
.send:
        call    send_bytes
        LOOP_WAIT AFTER_WRITE_WAIT
        ; A write that failed part-way gets no terminator: the partner
        ; would take the bytes sent so far for a whole message.
        mov     ax, [port_handler_data.count]
        cmp     ax, [bp+frame.cx]
        jne     .finish
        mov     al, [PH_TERMINATOR]
        or      al, al
        jz      .reply
        call    send_byte
        jnz     .finish
.reply:
        cmp     byte [port_handler_data.reply_mode], 0
        je      .finish
        call    receive_reply
.finish:
        call    disarm_timeout
        call    restore_irq
        mov     byte [port_handler_data.reply_mode], 0
        and     byte [port_handler_data.flow], ~FLOW_WRITING & 0FFh
        call    finish_transfer
        retf

; --------------------------------------------------------------------------
; send_bytes: the bytes of a write, one after the other, each counted once
; sent; the first failure stops it.
; In: BP = frame (ES:BX bytes, CX count), DS = handler data segment.
; Out: ZF set when every byte went out; else ZF clear and the status set.
; Changes: AX, BX, CX, SI, ES, flags.
send_bytes:
.byte:
        mov     bx, [port_handler_data.count]
        cmp     bx, [bp+frame.cx]
        jae     .done
        mov     es, [bp+frame.es]
        mov     si, [bp+frame.bx]
        mov     al, [es:bx+si]
        call    send_byte
        jnz     .done
        inc     word [port_handler_data.count]
        jmp     .byte
.done:
        ret

; --------------------------------------------------------------------------
; receive_reply: the end of a reply-mode write: one message received as a
; read receives it, with the key mode and the beep flag off meanwhile, and
; finished as a read of 0 bytes; it stays in the buffer for the next read.
; The count of bytes sent is kept.
; In: BP = frame, DS = handler data segment. Out: the status set.
; Changes: AX, BX, CX, DX, SI, DI, ES, flags.
receive_reply:
        push    word [port_handler_data.count]
        push    word [PH_KEY_MODE]      ; the key mode and the beep flag
        mov     word [PH_KEY_MODE], 0
        mov     word [port_handler_data.count], 0
        call    arm_timeout
        call    await_message
        call    finish_read
        pop     word [PH_KEY_MODE]
        pop     word [port_handler_data.count]
        ret

; --------------------------------------------------------------------------
; receive_message: a read's reception of a new message: the buffer emptied,
; the keyboard-ended bit cleared, the pre-read routine, the time-out armed,
; the quiet-line wait, then the message itself (await_message).
; In: BP = frame, DS = handler data segment. Out: CF clear: deliver the
; message; CF set: the read ends with its status.
; Changes: AX, BX, CX, DX, SI, DI, ES, flags.
receive_message:
        mov     al, ~KEY_MODE_KEY_ENDED & 0FFh
        call    begin_reception
        call    call_preread
        call    arm_timeout
        call    quiet_line_wait
        jz      await_message
        jmp     event_exit

; --------------------------------------------------------------------------
; await_message: wait for the first character (the keyboard may end the
; wait), then for the gap after the last; port 00h restored; the message
; checked. Events end either wait through event_exit.
; In: DS = handler data segment, receive interrupt on. Out: CF clear: a
; checked message in the buffer; CF set: the reception ended with its status.
; Changes: AX, DL, SI, flags.
await_message:
.first:
        cmp     word [port_handler_data.write_index], BUFFER_EMPTY
        jne     .gap
        call    key_ended
        jc      .done
        call    event_check
        jz      .first
        jmp     event_exit
.gap:
        mov     al, ~IRQ_GAP & 0FFh
        out     PORT_IRQ_CLEAR, al
        in      al, PORT_IRQ_CLEAR
.quiet:
        in      al, PORT_IRQ
        test    al, IRQ_GAP
        jnz     .ended
        call    event_check
        jz      .quiet
        jmp     event_exit
.ended:
        call    restore_irq
        call    check_message
        clc
.done:
        ret

; --------------------------------------------------------------------------
; end_reception: what ends a reception of the serial handler: port 00h back
; to the value kept at the start. In: DS = handler data segment.
; Changes: AX, DL, flags.
end_reception:
        jmp     restore_irq

; --------------------------------------------------------------------------
; quiet_line_wait: wait until the line has been silent for a whole gap-timer
; period (any character or receive error starts the period again), then let
; the receive interrupt through. Events end the wait.
; Out: AL = 0 and ZF set, interrupts on and port 00h bit 3 set; or AL = the
; event's code and ZF clear. Changes: AX, DL, flags.
quiet_line_wait:
.restart:
        in      al, PORT_USART_DATA
        mov     al, USART_COMMAND
        out     PORT_USART_CONTROL, al
        mov     al, GAP_TIMER_START
        out     PORT_TIMER_CONTROL, al
        out     PORT_GAP_RESTART, al
        mov     al, ~(IRQ_GAP | IRQ_SERIAL) & 0FFh
        out     PORT_IRQ_CLEAR, al
        in      al, PORT_IRQ_CLEAR
.poll:
        sti
        call    event_check
        jnz     .done
        cli
        in      al, PORT_USART_CONTROL
        test    al, USART_RX_READY | USART_ERROR_BITS
        jnz     .restart
        in      al, PORT_IRQ
        test    al, IRQ_GAP
        jz      .poll
        SHADOW_SET PORT_IRQ, IRQ_SERIAL
        sti
        xor     al, al
.done:
        ret

; --------------------------------------------------------------------------
; receive_interrupt: vector 53h. Stores each received character in the
; message buffer of the handler data segment that system data word 2 holds
; during a read or write; a receive error sets the status (C9h + error bits);
; while a write runs XOFF holds and XON frees the output instead of being
; stored (XON also after a receive error). A full buffer drops the character
; and sets C9h. Each character restarts the gap timer.
; Changes: nothing.
receive_interrupt:
        push    ax
        push    ds
        in      al, PORT_IRQ
        test    al, IRQ_SERIAL
        jz      .leave
        mov     al, ~IRQ_SERIAL & 0FFh
        out     PORT_IRQ_CLEAR, al
        in      al, PORT_IRQ_CLEAR
        mov     ax, SYSTEM_AREA_SEG
        mov     ds, ax
        mov     ds, [SA_DATA_SEG]
        mov     ds, [HANDLER_PARAMS_WORD]
        in      al, PORT_USART_CONTROL
        test    al, USART_ERROR_BITS
        jz      .no_error
        and     al, USART_ERROR_BITS
        shr     al, 1
        shr     al, 1
        shr     al, 1
        add     al, ST_RECEIVE_ERROR
        mov     [port_handler_data.status], al
        mov     al, USART_COMMAND
        out     PORT_USART_CONTROL, al
        in      al, PORT_USART_DATA
        jmp     short .xon
.no_error:
        test    al, USART_RX_READY
        jz      .gap
        in      al, PORT_USART_DATA
        test    byte [port_handler_data.flow], FLOW_WRITING
        jz      .store
        cmp     al, XOFF
        jne     .xon
        or      byte [port_handler_data.flow], FLOW_XOFF
        jmp     short .gap
.xon:
        cmp     al, XON
        jne     .store
        and     byte [port_handler_data.flow], ~FLOW_XOFF & 0FFh
        jmp     short .gap
.store:
        push    bx
        call    store_received
        pop     bx
.gap:
        out     PORT_GAP_RESTART, al
.leave:
        in      al, PORT_IRQ_CLEAR
        pop     ds
        pop     ax
        iret

; --------------------------------------------------------------------------
; send_byte: send one character with the parity bit of the parameter copy,
; once the USART may take it: every pass checks the events (which fail it
; with their code, 76h after the event routine), receive errors (which fail
; it with C9h + their bits), XOFF and the transmitter. Its own time-out
; starts at each byte.
; In: AL = character, DS = handler data segment. Out: AL = status (also
; stored), ZF set on success. Changes: AX, CX, DX, flags.
send_byte:
        mov     dh, al
        call    arm_timeout
.wait:
        call    event_check
        jnz     .event
        in      al, PORT_USART_CONTROL
        test    al, USART_ERROR_BITS
        jnz     .receive_error
        test    byte [port_handler_data.flow], FLOW_XOFF
        jnz     .wait
        test    al, USART_TX_READY
        jz      .wait
        mov     al, dh
        call    parity_bit
        and     al, 7Fh
        or      al, ah
        out     PORT_USART_DATA, al
        push    bx
        call    transmitter_ready_wait
        pop     bx
        mov     [port_handler_data.status], al
        or      al, al
        jnz     .done
        call    disarm_timeout
        xor     al, al
.done:
        ret
.event:
        call    event_routine_on_76
        jmp     short .failed
.receive_error:
        and     al, USART_ERROR_BITS
        mov     cl, 3
        shr     al, cl
        add     al, ST_RECEIVE_ERROR
        mov     dl, al
        mov     al, USART_COMMAND
        out     PORT_USART_CONTROL, al
        mov     al, dl
.failed:
        mov     [port_handler_data.status], al
        or      al, al
        ret

; --------------------------------------------------------------------------
; transmitter_ready_wait: wait for the USART's transmitter to take the next
; character: up to (3 << rate code) outer passes of 26 inner passes, each
; one multiply and a read of the status. When it stays busy, the USART is
; programmed again. Rate codes above 7 (left by a failed programming) wait
; as long as code 7.
; In: DS = handler data segment. Out: AL = 0 or ST_TX_NOT_READY.
; Changes: AX, BX, CX, flags.
transmitter_ready_wait:
        mov     cl, [PH_RATE]
        cmp     cl, MAX_RATE_CODE
        jbe     .count
        mov     cl, MAX_RATE_CODE
.count:
        mov     bx, TX_READY_OUTER
        shl     bx, cl
.outer:
        mov     cx, TX_READY_INNER
.inner:
        mov     ax, 0
        mul     ah
        in      al, PORT_USART_CONTROL
        test    al, USART_TX_READY
        jnz     .ready
        loop    .inner
        dec     bx
        jnz     .outer
        call    program_usart
        mov     al, ST_TX_NOT_READY
        ret
.ready:
        xor     al, al
        ret

; --------------------------------------------------------------------------
; program_port: at open, restart and control 2: a wait, serial power on,
; then (for a rate code of 1-7) the rate and the USART.
; In: DS = handler data segment. Out: AL = 0, or ST_INVALID for another rate
; code (the power stays on). Changes: AX, CX, DL, flags.
program_port:
        BUSY_WAIT PROGRAM_WAIT
        SHADOW_SET PORT_PERIPHERAL, PERIPH_SERIAL_ON
        mov     al, [PH_RATE]
        dec     al
        cmp     al, MAX_RATE_CODE - 1
        mov     al, ST_INVALID
        ja      .done
        mov     al, [PH_RATE]
        out     PORT_RATE, al
        call    program_usart
        xor     al, al
.done:
        ret

; apply_params: control 2 re-programs the port.
apply_params:
        jmp     program_port

; --------------------------------------------------------------------------
; program_usart: internal reset, mode (asynchronous, x16, 8 data bits, no
; parity, 2 stop bits), command (transmitter and receiver on, DTR, RTS,
; error reset). Changes: AL.
program_usart:
        mov     al, USART_RESET
        out     PORT_USART_CONTROL, al
        mov     al, USART_MODE
        out     PORT_USART_CONTROL, al
        mov     al, USART_COMMAND
        out     PORT_USART_CONTROL, al
        ret

; --------------------------------------------------------------------------
; control_other: subfunction 80h sets reply mode for the next write.
; In: AH = subfunction. Out: AL = 0, or ST_INVALID. Changes: AL.
control_other:
        cmp     ah, CTL_REPLY_MODE
        mov     al, ST_INVALID
        jne     .done
        mov     byte [port_handler_data.reply_mode], 1
        mov     al, ST_OK
.done:
        ret

        IMAGE_END
