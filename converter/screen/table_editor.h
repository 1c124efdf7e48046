// converter/screen/table_editor.h - editing the component table while the menu is
// offered: development system file names typed and edited in place in the first
// column, rows inserted (Enter, Tab) and deleted (Esc), the view scrolled (Up,
// Down, Ctrl-W, Ctrl-Z) and paged (PgUp, PgDn).
//
//   edit_table_key(job, key)   the reaction to one key; F1 and Ctrl-C quit
//
// While the table is edited component_count is the number of table rows, used
// or empty; the menu recounts it before the count check.
#pragma once

#include <cstdint>

#include "converter/job/conversion_job.h"

namespace orvel {

void edit_table_key(ConversionJob& job, std::uint16_t key);

}  // namespace orvel
