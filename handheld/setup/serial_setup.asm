; serial_setup.asm - serial-setup: the port set-up routine for port 1.
%define SETUP_PORT 1
%include "port_setup.asm"
