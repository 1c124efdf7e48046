; port_setup.asm - serial-setup and barcode-setup: store the rate code,
; parity mode, key mode, beep flag and terminator in the port parameter
; block that the port's handler copies at its next open.
; Built once per port with SETUP_PORT defined as 1 (serial) or 2 (bar code).

%include "handheld.inc"
%include "setup.inc"

%ifndef SETUP_PORT
%error "define SETUP_PORT: 1 for serial-setup, 2 for barcode-setup"
%endif

PARAMS_WORD             equ     2 * SETUP_PORT  ; in the system data segment
BLOCK_LENGTH            equ     PORT_PARAMS_COPY_LENGTH

        IMAGE_BEGIN
        SETUP_HEADER program_entry, basic_entry

; --------------------------------------------------------------------------
; basic_entry: called by the BASIC run time with the arguments rate code,
; parity mode, key mode, beep flag and, optionally, the terminator.
; In: BP = run-time frame, BX = first argument descriptor (in SS).
; Out: far return with the block stored; errors leave through the run
; time's error service (2, 6 or 8). Changes: AX, BX, CX, SI, DI, ES, flags.
        sub     sp, BLOCK_LENGTH
        mov     di, sp
        push    bx
        mov     bx, PARAMS_WORD
        call    ensure_port_params
        pop     bx
        or      al, al
        jz      .made
        BASIC_ERROR BASIC_ERR_NO_MEMORY, BLOCK_LENGTH
.made:
        mov     byte [ss:di+port_params.marker], PARAMS_VALID
        mov     cx, port_params.beep - port_params.marker
.argument:
        inc     di
        call    fetch_argument
        mov     [ss:di], al
        loop    .argument
        sub     di, port_params.beep - port_params.marker
        mov     byte [ss:di+port_params.terminator], 0
        ; The terminator is optional: a descriptor marked FFh is an absent
        ; argument; a present one must be a text, whose first character it is.
        mov     al, [ss:bx]
        cmp     al, 0FFh
        je      .check
        and     al, 0Ch
        cmp     al, 04h
        je      .text
        BASIC_ERROR BASIC_ERR_ARGUMENT, BLOCK_LENGTH
.text:
        push    ds
        mov     ds, [ss:bx+2]
        mov     al, [ss:bx+4]
        xor     ah, ah
        mov     si, ax
        mov     al, [si]
        pop     ds
        mov     [ss:di+port_params.terminator], al
.check:
        call    check_stack_block
        jnc     .store
        BASIC_ERROR BASIC_ERR_RANGE, BLOCK_LENGTH
.store:
        push    ds
        push    ss
        pop     ds
        mov     si, di
        call    store_block
        pop     ds
        add     sp, BLOCK_LENGTH
        retf

; --------------------------------------------------------------------------
; program_entry: called by a program with a far call.
; In: ES:BX = the six-byte port set-up block.
; Out: AL = ST_OK; ST_INVALID with AH = 0 when the block fails its checks;
; or the error of the allocate service. Changes: AX, flags.
program_entry:
        PROGRAM_ENTRY_BEGIN
        mov     bx, PARAMS_WORD
        call    ensure_port_params
        or      al, al
        jnz     .done
        call    check_block
        mov     ax, ST_INVALID
        jc      .done
        call    store_block
        xor     ax, ax
.done:
        PROGRAM_ENTRY_END

; --------------------------------------------------------------------------
; store_block: copy a checked port set-up block to the port parameter block.
; In: DS:SI = block, ES = port parameter block. Changes: CX, SI, DI, flags.
store_block:
        xor     di, di
        mov     cx, BLOCK_LENGTH
        cld
        rep     movsb
        ret

; --------------------------------------------------------------------------
; check_block: test a port set-up block, field by field in order.
; In: DS:SI = block. Out: CF set when a field is outside its range.
; Changes: flags.
check_block:
        cmp     byte [si+port_params.marker], PARAMS_VALID
        jne     .bad
        cmp     byte [si+port_params.rate], MAX_RATE_CODE
        ja      .bad
        cmp     byte [si+port_params.parity], MAX_PARITY_MODE
        ja      .bad
        cmp     byte [si+port_params.key_mode], 1
        ja      .bad
        cmp     byte [si+port_params.beep], 1
        ja      .bad
        clc
        ret
.bad:
        stc
        ret

%include "setup_routines.inc"

        IMAGE_END
