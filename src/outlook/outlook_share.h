// The page to share and the CSV table, filled from tambrix-outlook's own results.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "outlook/outlook.h"
#include "outlook/share_page.h"

// The rows of the standings in their order (points high to low, file order for equal
// points), with the chances when they were computed. Picks are left empty.
std::vector<ShareEntry> ShareEntries(const OutlookResult& R);

// The whole page: the standings and chances of R, the recorded bracket of P, and each
// entry's 63 picks read from the picks file when the page shows the players' brackets
// (always up to ShareBracketsLimit entries, beyond it only when Brackets is asked).
SharePage OutlookSharePage(const Pool& P, const OutlookResult& R, const std::string& Title, std::time_t MadeAt,
                           bool Brackets);

// When the page says it was made: now, or SOURCE_DATE_EPOCH when that is set, so that
// the same pool gives the same file.
std::time_t PageTime();
