; protocol_setup.asm - protocol-setup: store the protocol mode of port 1 or
; 2 in bytes 8 and 9 of that port's parameter block, for the protocol
; handler's next open.

%include "handheld.inc"
%include "setup.inc"

; Protocol set-up block
struc proto_setup
.marker:        resb    1       ; FFh only
.mode:          resb    1       ; 0-1
.port:          resb    1       ; 1-2
endstruc
; Stack room for the block, kept even so that SP stays word-aligned.
BLOCK_ROOM              equ     (proto_setup_size + 1) & ~1

        IMAGE_BEGIN
        SETUP_HEADER program_entry, basic_entry

; --------------------------------------------------------------------------
; basic_entry: called by the BASIC run time with the arguments protocol mode
; and port number.
; In: BP = run-time frame, BX = first argument descriptor (in SS).
; Out: far return with the mode stored; errors leave through the run time's
; error service (6 or 8). Changes: AX, BX, CX, SI, DI, ES, flags.
        sub     sp, BLOCK_ROOM
        mov     di, sp
        mov     byte [ss:di+proto_setup.marker], PARAMS_VALID
        call    fetch_argument
        mov     [ss:di+proto_setup.mode], al
        call    fetch_argument
        mov     [ss:di+proto_setup.port], al
        call    check_stack_block
        jnc     .valid
        BASIC_ERROR BASIC_ERR_RANGE, BLOCK_ROOM
.valid:
        mov     bl, [ss:di+proto_setup.port]
        call    port_params_of
        or      al, al
        jz      .store
        BASIC_ERROR BASIC_ERR_NO_MEMORY, BLOCK_ROOM
.store:
        mov     ax, [ss:di+proto_setup.marker]
        mov     [es:port_params.proto_marker], ax
        add     sp, BLOCK_ROOM
        retf

; --------------------------------------------------------------------------
; program_entry: called by a program with a far call.
; In: ES:BX = the three-byte protocol set-up block.
; Out: AL = ST_OK; ST_INVALID with AH = 0 when the block fails its checks;
; or the error of the allocate service. Changes: AX, flags.
program_entry:
        PROGRAM_ENTRY_BEGIN
        call    check_block
        mov     ax, ST_INVALID
        jc      .done
        mov     bl, [si+proto_setup.port]
        call    port_params_of
        or      al, al
        jnz     .done
        mov     ax, [si+proto_setup.marker]
        mov     [es:port_params.proto_marker], ax
        xor     ax, ax
.done:
        PROGRAM_ENTRY_END

; --------------------------------------------------------------------------
; port_params_of: the parameter block of a port, made on first use.
; In: BL = port. Out: as ensure_port_params. Changes: AX, BX, CX, ES, flags.
port_params_of:
        xor     bh, bh
        shl     bx, 1
        jmp     ensure_port_params

; --------------------------------------------------------------------------
; check_block: test a protocol set-up block, field by field in order.
; In: DS:SI = block. Out: CF set when a field is outside its range.
; Changes: flags.
check_block:
        cmp     byte [si+proto_setup.marker], PARAMS_VALID
        jne     .bad
        cmp     byte [si+proto_setup.mode], 1
        ja      .bad
        cmp     byte [si+proto_setup.port], PORT_SERIAL
        jb      .bad
        cmp     byte [si+proto_setup.port], PORT_BARCODE
        ja      .bad
        clc
        ret
.bad:
        stc
        ret

%include "setup_routines.inc"

        IMAGE_END
