; barcode_setup.asm - barcode-setup: the port set-up routine for port 2.
%define SETUP_PORT 2
%include "port_setup.asm"
