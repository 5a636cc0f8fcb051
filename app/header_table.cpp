/*
 * Lays fixed-size text slots row by row in one zeroed block, which reset must size before room
 * hands out write pointers.
 */
#include "app/header_table.h"

#include <cstddef>

namespace wakejingle {

namespace {

size_t offsetOf(int32_t row, int32_t field) {
    // Row 2, field 3 starts at byte (2 * 5 + 3) * 11 = 143.
    return (static_cast<size_t>(row) * kHeaderFields + static_cast<size_t>(field)) *
           static_cast<size_t>(kHeaderTextRoom);
}

}  // namespace

void HeaderTable::reset(int32_t rows) {
    rows_ = rows > 0 ? rows : 0;
    texts_.assign(offsetOf(rows_, 0), '\0');
}

const char* HeaderTable::text(int32_t row, int32_t field) const {
    if (row < 0 || row >= rows_ || field < 0 || field >= kHeaderFields) return "";
    return texts_.data() + offsetOf(row, field);
}

char* HeaderTable::room(int32_t row, int32_t field) {
    return texts_.data() + offsetOf(row, field);
}

}  // namespace wakejingle
