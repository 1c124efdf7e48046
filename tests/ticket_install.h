// The session steps that install the example application TICKET and everything it
// finds on the handheld (its handlers, set-up routines and price list), under the
// names it looks for; the hhsim tests that run TICKET start their scripts with them.
#pragma once

namespace kit_test_support {

inline constexpr char ticket_install_steps[] =
    "install TICK * TICKET.EXE\ninstall HNSP * HNSP.EXE\ninstall HNBC * HNBC.EXE\ninstall HNWN * HNWN.EXE\n"
    "install SSET * SERSETUP.EXE\ninstall BSET * BARSETUP.EXE\ninstall PSET * PROSETUP.EXE\n"
    "install PRCS D PRICES.DAT\n";

}  // namespace kit_test_support
