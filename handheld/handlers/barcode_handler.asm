; barcode_handler.asm - barcode-handler ("BC", port 2): message-oriented
; reads from the bar-code port. The port has no USART: an interrupt routine
; on vector 52h, entered on the edge of a start bit, decodes each character
; from the input line (bit 0 of port 0Bh), timing the bits with the timer.
; A message ends when no start bit follows the last character within two
; bit times. Writing is not supported.

%include "handheld.inc"

%define HANDLER_PORT 2                 ; port_handler.inc: the bar-code port

        IMAGE_BEGIN
        HANDLER_HEADER 'BC', barcode_open, barcode_close, port_read, barcode_write, barcode_restart, \
                       port_flush, port_entry_none, port_control, port_entry_none, port_entry_none
        NOTICE
        ASSERT_OFFSET 4Ah
; The bit time of rate codes 1-7: minus 4 x 2^(code - 1) timer counts.
bit_time_table:
        dw      0FFFCh, 0FFF8h, 0FFF0h, 0FFE0h, 0FFC0h, 0FF80h, 0FF00h
        ASSERT_OFFSET 58h
        SYSTEM_FILE_NAME

; --------------------------------------------------------------------------
; barcode_open: entry 0. Port 2 only; the port parameter block made or
; checked, the handler data segment allocated and filled, vector 52h taken,
; the bit time of the rate code stored, the bar-code port switched on. A
; failure leaves what it allocated (and, once taken, the vector) in place.
; In: AL = port. Out: AL = status; frame CX = handler data segment.
barcode_open:
        call    open_data_segment
        jc      .done
        and     byte [PH_KEY_MODE], KEY_MODE_PREREAD
        call    take_vector
        mov     al, [PH_RATE]
        call    store_bit_time
        or      al, al
        jnz     .done
        call    port_on
        mov     [bp+frame.cx], ds
        mov     al, ST_OK
.done:
        retf

%include "port_handler.inc"
%include "barcode_line.inc"

receive_interrupt       equ     bit_receiver

; --------------------------------------------------------------------------
; barcode_close: entry 1. The edge interrupt off, vector 52h given back, the
; bar-code port switched off, the data segment freed.
; Out: AL = the free service's result.
barcode_close:
        call    give_back_vector
        SHADOW_CLEAR PORT_PERIPHERAL, PERIPH_BARCODE_ON
        call    free_data_segment
        retf

; --------------------------------------------------------------------------
; barcode_restart: entry 4. Vector 52h set again, the buffer emptied, the
; bar-code port on. Out: AL = 0.
barcode_restart:
        call    restart_reception
        call    port_on
        mov     al, ST_OK
        retf

; --------------------------------------------------------------------------
; barcode_write: entry 3. The port cannot send: nothing is sent and the
; frame is left as it is. Out: AL = 6Dh.
barcode_write:
        mov     al, ST_NO_WRITE
        retf

; --------------------------------------------------------------------------
; port_on: bits 3 and 4 of port 0Bh, the bar-code port's power.
; Changes: AX, DL, flags.
port_on:
        SHADOW_SET PORT_PERIPHERAL, PERIPH_BARCODE_ON
        ret

; --------------------------------------------------------------------------
; receive_message: a read's reception of a new message: the buffer emptied
; and only bit 0 of the key-mode copy kept, the pre-read routine, the
; time-out armed; the line-idle wait and the quiet wait; then, with the
; busy flag at FFh, the wait for the first character (the keyboard may end
; it) and for the end of the message (two bit times with no character),
; the clock tick served meanwhile; the closing step and the check of the
; message.
; In: BP = frame, DS = handler data segment. Out: CF clear: deliver the
; message; CF set: the read ends with its status.
; Changes: AX, BX, DX, SI, ES, flags.
receive_message:
        mov     al, KEY_MODE_PREREAD
        call    begin_reception
        call    call_preread
        call    arm_timeout
        call    line_idle_wait
        call    quiet_wait
        jz      .receiving
        jmp     event_exit
.receiving:
        mov     al, BARCODE_RECEIVING
        call    set_busy
.first:
        cmp     word [port_handler_data.write_index], BUFFER_EMPTY
        jne     .message
        call    key_ended
        jc      .done
        call    tick_service
        call    event_check
        jz      .first
        jmp     event_exit
.message:
        ; No event ends this wait: the reader is sending. The time-out is
        ; over as well; left running, it would end the next read at once.
        call    stop_countdown
.gap:
        ; Two bit times without a new character end the message: a reader
        ; a few per cent slow begins its next character more than one bit
        ; time after the receiver has sampled the stop bit, and one bit
        ; time would end the message short, as if it were whole.
        mov     si, [port_handler_data.write_index]
        call    gap_wait
        call    gap_wait
        cmp     si, [port_handler_data.write_index]
        jne     .gap
        call    closing_step
        call    check_message
        clc
.done:
        ret

; --------------------------------------------------------------------------
; end_reception: what ends a reception of the bar-code handler (the keyboard
; ending, the event exit): its closing step. In: DS = handler data segment.
; Changes: AX, DL, flags.
end_reception:
        jmp     closing_step

; --------------------------------------------------------------------------
; apply_params: control subfunction 2 after the copy: the new rate code's
; bit time; nothing else is re-programmed. In: DS = handler data segment.
; Out: AL = 0. Changes: AX, flags.
apply_params:
        mov     al, [PH_RATE]
        jmp     store_bit_time

; --------------------------------------------------------------------------
; control_other: no subfunction beyond 0-4. Out: AL = 65h.
control_other:
        mov     al, ST_INVALID
        ret

        IMAGE_END
